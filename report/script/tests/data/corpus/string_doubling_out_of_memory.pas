function F: Integer;
var I: Integer; S: String;
begin
  S := 'ab';
  for I := 1 to 40 do
    S := S + S;
  Result := Length(S);
end;
