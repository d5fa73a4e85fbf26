{ same in Pascal }
function F: String;
var c: Char; i: Integer; s: String;
begin
  s := '';
  for i := 1 to 8 do
  begin
    if i = 1 then c := 'a';
    if i = 2 then c := 'c';
    if i = 3 then c := 'm';
    if i = 4 then c := 'Z';
    if i = 5 then c := '5';
    if i = 6 then c := 'd';
    if i = 7 then c := '-';
    if i = 8 then c := 'z';
    case c of
      'a': s := s + 'A';
      'b'..'d': s := s + 'B';
      'e'..'z': s := s + 'L';
      '0'..'9', '-': s := s + 'N';
    else
      s := s + '?';
    end;
  end;
  Result := s;
end;
