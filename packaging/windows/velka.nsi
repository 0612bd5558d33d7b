; Velka's Windows installer. makensis builds it on Linux, given
;   -DVERSION=1.2.3 -DEXE=Velka.exe -DDOCS=<source folder> -DICON=icon.ico -DOUTFILE=Setup.exe
; It installs into Program Files for all users, adds a Start-menu entry and
; an entry in "Apps & features"; /S installs and uninstalls silently. The
; uninstaller removes what was installed and leaves the user's settings in
; %APPDATA%\Velka alone. The installer is a 64-bit program, like Velka.
Target amd64-unicode
SetCompressor /SOLID lzma
!include "MUI2.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velka"
!define SHORTCUT "$SMPROGRAMS\Velka.lnk"

Name "Velka ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Velka"
RequestExecutionLevel admin

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Velka"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Velka ${VERSION} Setup"
VIAddVersionKey "LegalCopyright" "GPL-3.0"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\Velka.exe"
!insertmacro MUI_PAGE_LICENSE "${DOCS}/LICENSE"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The installed files, for the install section and the uninstaller alike.
!macro InstalledFiles Action
  !insertmacro ${Action} "${EXE}" "Velka.exe"
  !insertmacro ${Action} "${DOCS}/README.md" "README.md"
  !insertmacro ${Action} "${DOCS}/LICENSE" "LICENSE.txt"
!macroend
!macro PutFile Source Name
  File "/oname=${Name}" "${Source}"
!macroend
!macro RemoveFile Source Name
  Delete "$INSTDIR\${Name}"
!macroend

Function .onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Section "Velka"
  SetOutPath "$INSTDIR"
  !insertmacro InstalledFiles PutFile
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\Velka.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Velka"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Velka developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Velka.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Section "Uninstall"
  Delete "${SHORTCUT}"
  !insertmacro InstalledFiles RemoveFile
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
