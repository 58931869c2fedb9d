<<
INSERT INTO qo_install_marker (seq, script)
SELECT COUNT(*) + 1, 'Version 11.3/Release3/04_partial_failure.sql:before' FROM qo_install_marker
>>
<<
INSERT INTO qo_missing_table (id) VALUES (1)
>>
<<
INSERT INTO qo_install_marker (seq, script)
SELECT COUNT(*) + 1, 'Version 11.3/Release3/04_partial_failure.sql:after' FROM qo_install_marker
>>
