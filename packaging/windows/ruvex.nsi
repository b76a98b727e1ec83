; The ruvex installer: the portable folder installed for the current user, a Start-menu entry,
; an uninstaller listed in Apps & features. /S installs silently.
;   makensis -DVERSION=1.0.0 -DSOURCE=<portable folder> -DOUTFILE=<setup.exe> ruvex.nsi
; A 64-bit installer for the 64-bit programs; it also runs where only 64-bit programs can.
Target amd64-unicode
SetCompressor /SOLID lzma
Name "ruvex ${VERSION}"
OutFile "${OUTFILE}"
; Per user: no administrator rights needed, as for a portable tool.
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\ruvex"
InstallDirRegKey HKCU "Software\ruvex" "InstallDir"
ShowInstDetails nevershow
ShowUninstDetails nevershow

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ruvex"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "ruvex"
    SetOutPath "$INSTDIR"
    File /r "${SOURCE}/*"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    WriteRegStr HKCU "Software\ruvex" "InstallDir" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "ruvex"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "ruvex contributors"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\ruvex.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ; Started from the menu, ruvex works in the user's profile folder, so its settings are
    ; %USERPROFILE%\ruvex.json, as ~/ruvex.json on Linux desktops.
    SetOutPath "$PROFILE"
    CreateShortCut "$SMPROGRAMS\ruvex.lnk" "$INSTDIR\ruvex.exe"
SectionEnd

Section "Uninstall"
    Delete "$SMPROGRAMS\ruvex.lnk"
    ; Only what the installer put there: a folder chosen by hand may hold other files.
    Delete "$INSTDIR\ruvex.exe"
    Delete "$INSTDIR\ruvex-cli.exe"
    Delete "$INSTDIR\*.dll"
    Delete "$INSTDIR\*.txt"
    Delete "$INSTDIR\README.md"
    RMDir /r "$INSTDIR\platforms"
    RMDir /r "$INSTDIR\styles"
    RMDir /r "$INSTDIR\translations"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    DeleteRegKey HKCU "Software\ruvex"
SectionEnd
