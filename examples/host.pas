{ A Free Pascal or Delphi host: a word database built through the unit.

    fpc -Fu../bindings/pascal host.pas && ./host WORDFILE OUTDIR

  writes OUTDIR/words.ini with every distinct entry in byte order and
  OUTDIR/words-a.ini with those that begin with "a". }
program host;
{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}
uses lexorn;
var
  WordFile, OutDir: AnsiString;
begin
  if ParamCount <> 2 then
  begin
    WriteLn('usage: host WORDFILE OUTDIR');
    Halt(2);
  end;
  WordFile := ParamStr(1);
  OutDir := ParamStr(2);
  if LexornAppendFromFile(PAnsiChar(WordFile)) <> 1 then
    Halt(1);
  LexornAppendEntry('zucchini');
  LexornSort;
  LexornUnique;
  WriteLn(MakeLexorn(PAnsiChar(OutDir + '/words.ini'), ''), ' entries');
  WriteLn(MakeLexorn(PAnsiChar(OutDir + '/words-a.ini'), 'a'), ' begin with a');
end.
