<<
ALTER TABLE customer ADD COLUMN IF NOT EXISTS phone VARCHAR(30)
>>
<<
UPDATE customer SET phone = '+49 221 000' WHERE customerid = 1
>>
<<
INSERT INTO qo_install_marker (seq, script)
SELECT COUNT(*) + 1, 'Version 11.3/Release2/02_alter_customer.sql' FROM qo_install_marker
>>
