; The ruvex installer: the portable folder installed for the current user, Start-menu, Send To
; and folder-menu entries, optionally ruvex-cli on the user's PATH, an uninstaller listed in Apps
; & features. In Japanese or English by the system's language. /S installs silently.
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.0.0 -DSOURCE=<portable folder> -DICON=<ruvex.ico>
;            -DOUTFILE=<setup.exe> ruvex.nsi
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

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "StrFunc.nsh"
!include "WinMessages.nsh"
${StrStr}
${UnStrRep}

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ruvex"
!define FOLDER_MENU "Software\Classes\Directory\shell\ruvex"
!define BACKGROUND_MENU "Software\Classes\Directory\Background\shell\ruvex"
; Beside the installed programs: they keep their settings in %APPDATA%\ruvex while it is there.
!define MARKER "settings-in-appdata.txt"
; Only ruvex-cli goes on PATH, through the launcher alone in path\: the DLLs stay off PATH.
!define PATH_DIR "$INSTDIR\path"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\ruvex.exe"
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_LICENSE "${SOURCE}\COPYRIGHT.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The first is taken where the system's language is neither.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

LangString OpenWith ${LANG_ENGLISH} "Open in ruvex"
LangString OpenWith ${LANG_JAPANESE} "ruvex で開く"
LangString SectionMain ${LANG_ENGLISH} "ruvex (the window and ruvex-cli)"
LangString SectionMain ${LANG_JAPANESE} "ruvex (ウィンドウと ruvex-cli)"
LangString SectionPath ${LANG_ENGLISH} "ruvex-cli on my PATH"
LangString SectionPath ${LANG_JAPANESE} "ruvex-cli を PATH に追加"
LangString AskSettings ${LANG_ENGLISH} "Remove ruvex's settings ($APPDATA\ruvex) too?"
LangString AskSettings ${LANG_JAPANESE} "ruvex の設定 ($APPDATA\ruvex) も削除しますか?"
LangString AskRuns ${LANG_ENGLISH} "Remove the originals kept for undo ($LOCALAPPDATA\ruvex\runs) too? They are copies of converted source files."
LangString AskRuns ${LANG_JAPANESE} "元に戻すために保存した変換前のファイル ($LOCALAPPDATA\ruvex\runs) も削除しますか? 変換したソースファイルの控えです。"

Section "$(SectionMain)" SecMain
    SectionIn RO
    SetOutPath "$INSTDIR"
    File /r "${SOURCE}/*"
    FileOpen $0 "$INSTDIR\${MARKER}" w
    FileWrite $0 "While this file lies beside ruvex.exe, ruvex and ruvex-cli keep their settings in %APPDATA%\ruvex.$\r$\n"
    FileClose $0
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
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
    ; The folder's menu and its background's, for this user only.
    WriteRegStr HKCU "${FOLDER_MENU}" "" "$(OpenWith)"
    WriteRegStr HKCU "${FOLDER_MENU}" "Icon" "$INSTDIR\ruvex.exe"
    WriteRegStr HKCU "${FOLDER_MENU}\command" "" '"$INSTDIR\ruvex.exe" "%1"'
    WriteRegStr HKCU "${BACKGROUND_MENU}" "" "$(OpenWith)"
    WriteRegStr HKCU "${BACKGROUND_MENU}" "Icon" "$INSTDIR\ruvex.exe"
    WriteRegStr HKCU "${BACKGROUND_MENU}\command" "" '"$INSTDIR\ruvex.exe" "%V"'
    SetOutPath "$PROFILE"
    CreateShortCut "$SMPROGRAMS\ruvex.lnk" "$INSTDIR\ruvex.exe"
    CreateShortCut "$SENDTO\ruvex.lnk" "$INSTDIR\ruvex.exe"
SectionEnd

Section "$(SectionPath)" SecPath
    ReadRegStr $1 HKCU "Environment" "Path"
    ${StrStr} $2 "$1" "${PATH_DIR}"
    ${If} $2 == ""
        ${If} $1 == ""
            WriteRegExpandStr HKCU "Environment" "Path" "${PATH_DIR}"
        ${Else}
            WriteRegExpandStr HKCU "Environment" "Path" "$1;${PATH_DIR}"
        ${EndIf}
        SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
    ${EndIf}
SectionEnd

Section "Uninstall"
    Delete "$SMPROGRAMS\ruvex.lnk"
    Delete "$SENDTO\ruvex.lnk"
    DeleteRegKey HKCU "Software\Classes\Directory\shell\ruvex"
    DeleteRegKey HKCU "Software\Classes\Directory\Background\shell\ruvex"
    ReadRegStr $1 HKCU "Environment" "Path"
    ${UnStrRep} $2 "$1" ";${PATH_DIR}" ""
    ${UnStrRep} $2 "$2" "${PATH_DIR};" ""
    ${UnStrRep} $2 "$2" "${PATH_DIR}" ""
    ${If} $1 != $2
        ${If} $2 == ""
            DeleteRegValue HKCU "Environment" "Path"
        ${Else}
            WriteRegExpandStr HKCU "Environment" "Path" "$2"
        ${EndIf}
        SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
    ${EndIf}
    ; Only what the installer put there: a folder chosen by hand may hold other files.
    Delete "${PATH_DIR}\ruvex-cli.exe"
    RMDir "${PATH_DIR}"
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
    ; The user's own data: kept unless asked, and kept by a silent uninstall.
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(AskSettings)" /SD IDNO IDNO keepSettings
    Delete "$APPDATA\ruvex\ruvex.json"
    Delete "$APPDATA\ruvex\ruvex.json.broken"
    RMDir "$APPDATA\ruvex"
keepSettings:
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(AskRuns)" /SD IDNO IDNO keepRuns
    RMDir /r "$LOCALAPPDATA\ruvex\runs"
    RMDir "$LOCALAPPDATA\ruvex"
keepRuns:
SectionEnd
