@echo off
rem The Quorbel Windows check kit: runs every check of the kit on this desktop, one after another,
rem and writes report.txt beside this file. Start it by double-click or from a console; it needs
rem no installation and no administrator rights.
rem
rem   run-checks.cmd           ends with "Press any key" when started by double-click
rem   run-checks.cmd /batch    never waits for a key (for scripts)
rem
rem Exit code: 0 when no check failed, 1 when one did, 2 when the kit is not complete here.
setlocal EnableExtensions DisableDelayedExpansion
set "kit=%~dp0"
set "report=%kit%report.txt"
set "output=%kit%report-output.tmp"
set "batch="
rem Windows' own find, whatever else the PATH may hold under that name.
set "find=%SystemRoot%\System32\find.exe"
if /i "%~1"=="/batch" set "batch=1"
cd /d "%kit%"

if not exist "%kit%quorbel.exe" goto :incomplete
if not exist "%kit%check-panel.exe" goto :incomplete
if not exist "%kit%check-board.exe" goto :incomplete
if not exist "%kit%check-windows.exe" goto :incomplete
if not exist "%kit%tests\" goto :incomplete

set /a passed=0, failed=0, notrun=0
echo Running the Quorbel checks; this takes about a minute. The panel's window opens and closes,
echo and test windows may flash by: leave the mouse and the keyboard alone until the end.
> "%report%" echo Quorbel Windows check kit @PROJECT_VERSION@, report of %date% %time%
"%kit%check-windows.exe" version >> "%report%" 2>&1
>> "%report%" echo.

rem Each monitor's display scale, and a second monitor's on a PC with one (not run there).
"%kit%check-windows.exe" monitors
set /a monitors=%errorlevel%
if %monitors% lss 2 set /a monitors=2
for /l %%m in (1,1,%monitors%) do call :check "display scale of monitor %%m" check-windows.exe scale %%m

call :check "panel" check-panel.exe
call :check "board, read only" check-board.exe

rem The test programs; each starts its own panel windows, hidden, with no board of its own.
set "QUORBEL_EXE=%kit%quorbel.exe"
for %%t in (tests\*.exe) do call :test "%%~nt" "tests\%%~nxt"

>> "%report%" echo.
>> "%report%" echo %passed% passed, %failed% failed, %notrun% not run
del "%output%" 2>nul
echo.
echo %passed% passed, %failed% failed, %notrun% not run
echo The report: %report%
echo Please send that file back (it holds no more than what it shows).
set "status=0"
if not %failed%==0 set "status=1"
goto :end

:incomplete
echo This folder does not hold the whole kit: unzip all of it into a folder first, then start
echo run-checks.cmd there.
set "status=2"
goto :end

rem :check NAME PROGRAM [ARGUMENTS] - one check; its exit code says passed (0), not run (3) or
rem failed (any other), and what it printed goes into the report under the verdict.
:check
echo   %~1 ...
"%kit%%~2" %3 %4 %5 > "%output%" 2>&1
set "code=%errorlevel%"
if "%code%"=="0" goto :check_passed
if "%code%"=="3" goto :check_not_run
set /a failed+=1
>> "%report%" echo == %~1: FAILED, exit code %code%
goto :check_output
:check_passed
set /a passed+=1
>> "%report%" echo == %~1: passed
goto :check_output
:check_not_run
set /a notrun+=1
>> "%report%" echo == %~1: not run
:check_output
type "%output%" >> "%report%"
goto :eof

rem :test NAME PROGRAM - one test program: it passed when it ended with 0 and said so; for one
rem that failed, its failing cases' names and messages go into the report.
:test
echo   %~1 ...
"%kit%%~2" --gtest_brief=1 > "%output%" 2>&1
set "code=%errorlevel%"
set "summary=1"
"%find%" "[  PASSED  ]" < "%output%" > nul 2>&1
if errorlevel 1 set "summary="
if not "%code%"=="0" goto :test_failed
if defined summary goto :test_passed
set "code=0 without its closing summary (its tests did not all run)"
:test_failed
set /a failed+=1
>> "%report%" echo == %~1: FAILED, exit code %code%
type "%output%" >> "%report%"
goto :eof
:test_passed
set /a passed+=1
>> "%report%" echo == %~1: passed
"%find%" "[  PASSED  ]" < "%output%" >> "%report%"
goto :eof

:end
if defined batch exit /b %status%
set "started=%cmdcmdline:"=%"
if /i not "%started:/c =%"=="%started%" pause
exit /b %status%
