<<
create table tx_one (a integer)
>>
<<
create table tx_bad (a no_such_type)
>>
