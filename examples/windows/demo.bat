@echo off
rem Runs VESTRA on a fresh copy of the sample board (the folder demo beside this file)
rem and shows the screen, the exit status and what the run wrote to its log.
setlocal
cd /d "%~dp0"
if exist demo rmdir /s /q demo
xcopy board demo\ /e /i /q >nul
cd demo
rem The board's drive C: is the folder demo\c.
set VESTRA_DRIVE_C=%CD%\c
..\vestra.exe c:\pcb\vestra.cfg c:\pcb\main\download.txt
echo.
echo Exit status %ERRORLEVEL%. The posted copies are in the $vestra folders under %CD%.
echo.
type VESTRA.LOG
endlocal
