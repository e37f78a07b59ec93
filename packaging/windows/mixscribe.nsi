; Mixscribe installer for Windows.
;
; Compile it against a staged program folder: Mixscribe.exe, mixscribe-convert.exe,
; mixscribe.htm, templates\default_template.htm, default_changes.htm, default_catalogue.htm,
; track_sheet.csv, markers.csv, session.md and chapters.txt, icons\, LICENSE.txt and whatever windeployqt added:
;
;   makensis -DSTAGE=C:\absolute\path\to\stage mixscribe.nsi
;
; Optional defines: OUTFILE (the setup program to write), VERSION, CMAKE (a cmake without
; blanks in its path; cmake lists the staged files while the script compiles).
; makensis changes into this script's folder, so give STAGE and OUTFILE as absolute paths.
;
; A 64-bit installer for a 64-bit program (Qt 6 exists for 64-bit Windows only): it writes the
; registry's 64-bit view and installs to the 64-bit Program Files without redirection, and a
; 32-bit Windows, which could not run the program anyway, does not start it at all. Needs
; NSIS 3 (Debian's makensis has the amd64-unicode stubs).

!ifndef STAGE
  !error "Name the staged program folder: makensis -DSTAGE=<folder> mixscribe.nsi"
!endif
!ifndef VERSION
  !define VERSION "1.0.6"
!endif
!ifndef OUTFILE
  !define OUTFILE "Mixscribe-${VERSION}-setup.exe"
!endif
!ifndef CMAKE
  !define CMAKE "cmake"
!endif

!define APPNAME "Mixscribe"
!define PUBLISHER "Mixscribe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Mixscribe"
!define UNINSTALLER "uninstall.exe"
; "Open with" for project files. The default program for .rpp stays REAPER's: the installer
; only lists its ProgID beside the others and never writes the extension's own default.
!define PROGID "Mixscribe.Project"
!define CLASSES "Software\Classes"

Target amd64-unicode

; The uninstaller deletes the files the installer wrote, one by one, so a folder the user
; chose that held other files keeps them. The list comes from the staged tree itself.
!tempfile FILELIST
!system '${CMAKE} "-DSTAGE=${STAGE}" "-DOUT=${FILELIST}" -P filelist.cmake' = 0
!include "${FILELIST}"
!delfile "${FILELIST}"

Name "${APPNAME}"
Caption "${APPNAME} ${VERSION} Setup"
UninstallCaption "${APPNAME} ${VERSION} Uninstall"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${APPNAME}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
XPStyle on
ShowInstDetails show
ShowUninstDetails show
Icon "${STAGE}\icons\mixscribe.ico"
UninstallIcon "${STAGE}\icons\mixscribe.ico"
DirText "Setup will install ${APPNAME} ${VERSION} in the following folder."
; The same text as the LICENSE.txt the installer puts beside the program.
LicenseData "${STAGE}\LICENSE.txt"
LicenseText "${APPNAME} is free software under the MIT License." "I &Agree"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${APPNAME}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${APPNAME} Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 The Mixscribe developers, MIT License"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

; Explorer reads file associations once; SHCNE_ASSOCCHANGED tells it to read them again.
!macro RefreshAssociations un
  Function ${un}RefreshAssociations
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
  FunctionEnd
!macroend
!insertmacro RefreshAssociations ""
!insertmacro RefreshAssociations "un."

Section "${APPNAME}" SecProgram
  SectionIn RO

  ; An earlier version goes first, with its own uninstaller, so that files it had and this
  ; version lacks do not stay behind. _? keeps it in place and waiting.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  StrCmp $0 "" install_files
  IfFileExists "$0\${UNINSTALLER}" 0 install_files
    DetailPrint "Removing the earlier installation in $0"
    ExecWait '"$0\${UNINSTALLER}" /S _?=$0'
    Delete "$0\${UNINSTALLER}"
    RMDir "$0"

  install_files:
  !insertmacro InstallStagedFiles
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  SetOutPath "$INSTDIR"
  CreateShortCut "$SMPROGRAMS\${APPNAME}.lnk" "$INSTDIR\Mixscribe.exe" "" \
                 "$INSTDIR\icons\mixscribe.ico" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APPNAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\icons\mixscribe.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${STAGED_SIZE_KB}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  WriteRegStr HKLM "${CLASSES}\${PROGID}" "" "REAPER project"
  WriteRegStr HKLM "${CLASSES}\${PROGID}\DefaultIcon" "" "$INSTDIR\icons\mixscribe.ico"
  WriteRegStr HKLM "${CLASSES}\${PROGID}\shell\open\command" "" '"$INSTDIR\Mixscribe.exe" "%1"'
  WriteRegStr HKLM "${CLASSES}\.rpp\OpenWithProgids" "${PROGID}" ""
  Call RefreshAssociations
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\${APPNAME}.lnk"
  !insertmacro UninstallStagedFiles
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  DeleteRegKey HKLM "${CLASSES}\${PROGID}"
  DeleteRegValue HKLM "${CLASSES}\.rpp\OpenWithProgids" "${PROGID}"
  ; Only keys left empty go: the extension's default program and other programs' entries stay.
  DeleteRegKey /ifempty HKLM "${CLASSES}\.rpp\OpenWithProgids"
  DeleteRegKey /ifempty HKLM "${CLASSES}\.rpp"
  Call un.RefreshAssociations
SectionEnd
