{ Checks the Pascal binding against the built library:
    fpc -Fu. -Fl<library folder> -otest_lexorn test_lexorn.pas
    LD_LIBRARY_PATH=<library folder> ./test_lexorn SCRATCH_DIR
  Prints one line per failed check and "N passed, M failed". }
program test_lexorn;

{$IFDEF FPC}
{$MODE DELPHI}
{$ENDIF}

uses
  SysUtils, Classes, lexorn;

var
  Passed, Failed: Integer;
  Dir, Words, Output: RawByteString;

procedure Check(Ok: Boolean; const What: string);
begin
  if Ok then
    Inc(Passed)
  else
  begin
    Inc(Failed);
    WriteLn('FAILED: ', What);
  end;
end;

procedure WriteBytes(const Path, Bytes: RawByteString);
var
  Stream: TFileStream;
begin
  Stream := TFileStream.Create(string(Path), fmCreate);
  try
    if Length(Bytes) > 0 then
      Stream.WriteBuffer(Bytes[1], Length(Bytes));
  finally
    Stream.Free;
  end;
end;

function ReadBytes(const Path: RawByteString): RawByteString;
var
  Stream: TFileStream;
begin
  Result := '';
  if not FileExists(string(Path)) then
    Exit;
  Stream := TFileStream.Create(string(Path), fmOpenRead);
  try
    SetLength(Result, Stream.Size);
    if Stream.Size > 0 then
      Stream.ReadBuffer(Result[1], Stream.Size);
  finally
    Stream.Free;
  end;
end;

procedure Same(const Actual, Expected: RawByteString; const What: string);
begin
  Check(Actual = Expected, What + ': got ''' + string(Actual) + '''');
end;

const
  CRLF = #13#10;

begin
  Passed := 0;
  Failed := 0;
  if ParamCount > 0 then
    Dir := RawByteString(ParamStr(1))
  else
    Dir := RawByteString(GetTempDir);
  Words := Dir + '/pascal-words.txt';
  Output := Dir + '/pascal-out.ini';
  DeleteFile(string(Output));

  Check(LexornClear = 1, 'clear');
  Check(MakeLexorn(PAnsiChar(Output), '') = -1, 'an empty list gives -1');
  Check(not FileExists(string(Output)), 'an empty list touches no file');

  WriteBytes(Words, 'banana' + CRLF + 'apple'#10#10'avocado'#10);
  Check(LexornAppendFromFile(PAnsiChar(Words)) = 1, 'a word file');
  Check(LexornAppendFromFile(PAnsiChar(Dir + '/missing.txt')) = 0, 'a missing word file');
  Check(LexornAppendEntry(#$E9't'#$E9), 'high bytes');
  Check(LexornAppend('say "hi"') = 1, 'quotes');
  Check(not LexornAppendEntry('a'#0'b'), 'a NUL in an entry is refused');

  Check(MakeLexorn(PAnsiChar(Output), '') = 5, 'every entry');
  Same(ReadBytes(Output), '[word]' + CRLF + '0="banana"' + CRLF + '1="apple"' + CRLF +
    '2="avocado"' + CRLF + '3="'#$E9't'#$E9'"' + CRLF + '4="say "hi""' + CRLF, 'the whole file');

  Check(LexornSort = 1, 'sort');
  Check(LexornAppend('apple') = 1, 'append');
  Check(LexornSort = 1, 'sort again');
  Check(LexornUnique = 1, 'unique');
  Check(MakeLexorn(PAnsiChar(Output), 'a') = 2, 'prefix a');
  Same(ReadBytes(Output), '[word]' + CRLF + '0="apple"' + CRLF + '1="avocado"' + CRLF, 'prefix a');
  Check(MakeLexorn(PAnsiChar(Output), #$E9) = 1, 'a high-byte prefix');
  Same(ReadBytes(Output), '[word]' + CRLF + '0="'#$E9't'#$E9'"' + CRLF, 'a high-byte prefix');
  Check(MakeLexorn(PAnsiChar(Output), 'z') = 0, 'nothing selected gives 0');
  Same(ReadBytes(Output), '[word]' + CRLF + '0="'#$E9't'#$E9'"' + CRLF, 'and touches no file');
  Check(MakeLexorn(PAnsiChar(Dir + '/no/such.ini'), '') = -1, 'a missing folder');
  Check(MakeLexorn(PAnsiChar(Dir), '') = -1, 'a folder');

  Check(LexornClear = 1, 'clear at the end');
  Check(MakeLexorn(PAnsiChar(Output), '') = -1, 'empty again after clear');
  WriteLn(Passed, ' passed, ', Failed, ' failed');
  if Failed > 0 then
    Halt(1);
end.
