function F: Integer;
var L: TStringList;
begin
  L := TStringList.Create;
  Result := L.Foo;
end;
