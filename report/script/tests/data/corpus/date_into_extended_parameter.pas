function F: String;
var
  D: DateTime;
  X: Extended;
begin
  { a date given to an Extended is its day number }
  D := EncodeDate(2000, 1, 2);
  X := D;
  Result := FloatToStr(D) + ' ' + FloatToStr(EncodeDate(1899, 12, 31)) + ' ' + FloatToStr(X + 0.5);
end;
