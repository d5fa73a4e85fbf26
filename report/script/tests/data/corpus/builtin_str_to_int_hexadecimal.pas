function F: String;
begin
  { a leading $ reads hexadecimal digits }
  Result := IntToStr(StrToInt('$1F')) + ' ' + IntToStr(StrToIntDef('$1A', 7)) + ' ' +
    IntToStr(StrToIntDef('$1G', 7)) + ' ' + IntToStr(StrToInt('-$10')) + ' ' + IntToStr(StrToInt(' 0x7f '));
end;
