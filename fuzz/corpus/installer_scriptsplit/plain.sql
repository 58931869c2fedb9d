declare x integer;
begin null; end;