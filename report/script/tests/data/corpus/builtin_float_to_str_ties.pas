{ same in Pascal }
function F: String;
var x, y, z, w: Extended;
begin
  x := 6.289947509765625;
  y := 0 - x;
  z := 123456789012344.5;
  w := 999999999999999.5;
  Result := FloatToStr(x) + ' ' + FloatToStr(y) + ' ' + FloatToStr(z) + ' ' + FloatToStr(w);
  x := 2.5;
  y := 0.1;
  z := 1.25E20;
  Result := Result + ' ' + FloatToStr(x) + ' ' + FloatToStr(y) + ' ' + FloatToStr(z);
end;
