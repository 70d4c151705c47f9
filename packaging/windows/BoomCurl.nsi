; The Windows installer, a 64-bit NSIS installer made on Linux by scripts/package.sh:
;   makensis -DVERSION=1.1.0 -DSTAGE=<folder> -DSIZE_KB=<n> -DOUTFILE=<setup.exe> BoomCurl.nsi
; STAGE holds BoomCurl.vst3 (the bundle), BoomCurl.exe, LICENSE.txt, THIRD-PARTY.txt and BoomCurl.ico. The VST3 goes where
; every Windows host looks (%CommonProgramFiles%\VST3), the Standalone into
; %ProgramFiles%\Quillon Sonic\BoomCurl with a Start-menu entry for all users, and the uninstaller is
; registered in Add/Remove Programs. Both run silently with /S. The uninstaller removes what the installer
; put there and nothing else: the user's presets (Documents\Quillon Sonic\BoomCurl\Presets) and settings
; (AppData\BoomCurl) stay, and so does the shared VST3 folder. A reinstall goes where the last install went.
Unicode true
Target amd64-unicode
!include "MUI2.nsh"

!define PRODUCT "BoomCurl"
!define COMPANY "Quillon Sonic"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define VST3_BUNDLE "$COMMONFILES64\VST3\${PRODUCT}.vst3"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${COMPANY}\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ManifestDPIAware true
SetCompressor /SOLID lzma
BrandingText "${COMPANY} ${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COMPANY}, GPL-3.0"

!define MUI_ICON "${STAGE}\BoomCurl.ico"
!define MUI_UNICON "${STAGE}\BoomCurl.ico"
!define MUI_LICENSEPAGE_TEXT_TOP "${PRODUCT} is free software under the GNU General Public License, version 3."
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The 64-bit registry and the shell folders of all users, in both.
!macro Places
    SetRegView 64
    SetShellVarContext all
!macroend

Function .onInit
    !insertmacro Places
FunctionEnd

Function un.onInit
    !insertmacro Places
FunctionEnd

Section "BoomCurl"
    SetOutPath "$COMMONFILES64\VST3"
    File /r "${STAGE}\${PRODUCT}.vst3"
    SetOutPath "$INSTDIR"
    File "${STAGE}\${PRODUCT}.exe"
    File "${STAGE}\LICENSE.txt"
    File "${STAGE}\THIRD-PARTY.txt"
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    CreateShortcut "${SHORTCUT}" "$INSTDIR\${PRODUCT}.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT}.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    Delete "${SHORTCUT}"
    ; The bundle is the installer's whole: the folder goes with everything in it.
    RMDir /r "${VST3_BUNDLE}"
    Delete "$INSTDIR\${PRODUCT}.exe"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\THIRD-PARTY.txt"
    Delete "$INSTDIR\Uninstall.exe"
    ; Folders only once they are empty; the VST3 folder is every plug-in's and stays.
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\${COMPANY}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
