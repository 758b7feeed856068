@ECHO OFF
REM added by the sysop
:start
@ cd "C:\TAPE DIR"
ECHO.
ECHO Restoring now  
CALL other.bat
d:
chdir\work
EZTAPE "a b" "" x;y|z $(id)
after the end
