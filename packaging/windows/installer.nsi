; The Windows installer: per user, no administrator prompt. Names, version and identifier come from
; the configuration record through the generated DEFINES file; make-installer.sh passes the paths:
;   makensis -DDEFINES=... -DAPP_EXE=... -DHELPER_EXE=... -DICON=... -DOUTFILE=... [-DSIGN=...] installer.nsi
; With SIGN, a command that signs the file it is given in place, the uninstaller is signed as makensis
; writes it (setup writes it out as it is) and the installer once it is complete.
Unicode true
Target amd64-unicode
!include /CHARSET=UTF8 "${DEFINES}"
!ifdef SIGN
  !uninstfinalize '"${SIGN}" "%1"' = 0
  !finalize '"${SIGN}" "%1"' = 0
!endif
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include Win\COM.nsh
!include Win\Propkey.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT_IDENTIFIER}"
; Our files carry our name: the folder may be one the user chose, holding other programs' files.
!define PRODUCT_EXE "${PRODUCT_STEM}.exe"
!define UNINSTALLER "${PRODUCT_STEM}-uninstall.exe"
!define LOG_NAME "${PRODUCT_STEM}-install.log"
!define LOG "$INSTDIR\${LOG_NAME}"

Name "${PRODUCT_NAME}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT_NAME}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
SetCompressor /SOLID lzma
ManifestDPIAware true
ManifestSupportedOS all
BrandingText "${PRODUCT_NAME} ${PRODUCT_VERSION}"
ShowInstDetails show
ShowUninstDetails show

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PRODUCT_EXE}"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_COMPONENTSPAGE_TEXT_TOP "$(DATA_STAYS_TEXT)"
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
; Setup and the uninstaller speak the user's Windows UI language when it is one of these, or else the
; same language of another region (Portugal's gets PortugueseBR), else the first. The log stays English.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"
!insertmacro MUI_LANGUAGE "French"
!insertmacro MUI_LANGUAGE "Spanish"
!insertmacro MUI_LANGUAGE "PortugueseBR"
!insertmacro MUI_LANGUAGE "Italian"
!insertmacro MUI_LANGUAGE "Japanese"
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_LANGUAGE "Arabic"
!include /CHARSET=UTF8 "${__FILEDIR__}\languages.nsh"

VIProductVersion "${PRODUCT_VERSION_NUMBERS}"
VIFileVersion "${PRODUCT_VERSION_NUMBERS}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PRODUCT_PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT_NAME} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${PRODUCT_VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${PRODUCT_VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${PRODUCT_COPYRIGHT}"

Var LogFile

; Every file setup puts in the folder, and nothing else: ${Do} is a macro taking the file's name.
!macro ForEachOurFile Do
  !insertmacro ${Do} "${PRODUCT_EXE}"
  !insertmacro ${Do} "${UNINSTALLER}"
  !insertmacro ${Do} "${LOG_NAME}"
!macroend

; $R0 += the file's size in bytes (none when it is missing).
!macro AddFileSize name
  ClearErrors
  FileOpen $R1 "$INSTDIR\${name}" r
  ${IfNot} ${Errors}
    FileSeek $R1 0 END $R2
    FileClose $R1
    IntOp $R0 $R0 + $R2
  ${EndIf}
!macroend

!macro DeleteOurFile name
  Delete "$INSTDIR\${name}"
!macroend

; One line in the install log (what a silent install leaves to read) and in the details list.
!macro Log text
  FileOpen $LogFile "${LOG}" a
  FileSeek $LogFile 0 END
  FileWrite $LogFile "${text}$\r$\n"
  FileClose $LogFile
  DetailPrint "${text}"
!macroend

; One channel's install, per machine (32-bit view) then per user, as the app's discovery reads it:
; the folder in its ClientState, taken when it holds the runtime's DLL. The app reads only that
; (Microsoft's loader reads nothing else), so a runtime registered under Clients alone does not count.
!macro RuntimeInChannel name key
  ${If} $0 == ""
    ReadRegStr $1 HKLM "SOFTWARE\${key}" "${RUNTIME_CLIENT_STATE_VALUE}"
    ${If} $1 != ""
    ${AndIf} ${FileExists} "$1\EBWebView\x64\EmbeddedBrowserWebView.dll"
      StrCpy $0 $1
    ${EndIf}
  ${EndIf}
  ${If} $0 == ""
    ReadRegStr $1 HKCU "Software\${key}" "${RUNTIME_CLIENT_STATE_VALUE}"
    ${If} $1 != ""
    ${AndIf} ${FileExists} "$1\EBWebView\x64\EmbeddedBrowserWebView.dll"
      StrCpy $0 $1
    ${EndIf}
  ${EndIf}
!macroend

; $0: the installed runtime's version (its folder's name), or "" when none is.
Function RuntimeVersion
  StrCpy $0 ""
  SetRegView 32
  !insertmacro RUNTIME_CHANNELS RuntimeInChannel
  SetRegView 64
  ${If} $0 != ""
    ${GetFileName} $0 $0
  ${EndIf}
FunctionEnd

; Without a runtime the app can start (none, or one older than it needs), our helper downloads
; Microsoft's bootstrapper, checks its signature and runs it: it installs the runtime, or updates
; the one there. Whatever it says, setup finishes: the app itself explains a missing or old runtime
; when it starts.
Function RuntimeStep
  Call RuntimeVersion
  ${If} $0 == ""
    !insertmacro Log "WebView2 Runtime not found: downloading Microsoft's installer for it"
  ${Else}
    ${VersionCompare} $0 "${RUNTIME_OLDEST}" $1
    ${If} $1 != 2
      !insertmacro Log "WebView2 Runtime $0 found: nothing to install"
      Return
    ${EndIf}
    !insertmacro Log "WebView2 Runtime $0 found, older than ${RUNTIME_OLDEST}: downloading Microsoft's installer for a newer one"
  ${EndIf}
  InitPluginsDir
  File "/oname=$PLUGINSDIR\runtime-setup.exe" "${HELPER_EXE}"
  ClearErrors
  ${If} ${Silent}
    ExecWait '"$PLUGINSDIR\runtime-setup.exe" /silent "/log=${LOG}"' $1
  ${Else}
    ExecWait '"$PLUGINSDIR\runtime-setup.exe" "/log=${LOG}" /parent=$HWNDPARENT' $1
  ${EndIf}
  ${If} ${Errors}
    !insertmacro Log "WebView2 Runtime not installed: the setup helper could not be started"
  ${ElseIf} $1 == 0
    !insertmacro Log "WebView2 Runtime installed"
  ${Else}
    !insertmacro Log "WebView2 Runtime not installed (setup helper exit code $1)"
  ${EndIf}
  Delete "$PLUGINSDIR\runtime-setup.exe"
FunctionEnd

; Gives the shortcut at $0 the AppUserModelID the app sets on its process (its identifier), so the
; taskbar takes the running window for the pinned shortcut. NSIS has no instruction for it: the
; shell link's own property store, through the System plug-in. A failure is logged and setup goes on.
Function ShortcutAppUserModelId
  StrCpy $5 "not set"
  !insertmacro ComHlpr_CreateInProcInstance ${CLSID_ShellLink} ${IID_IShellLink} r1 ""
  ${If} $1 P<> 0
    ${IUnknown::QueryInterface} $1 '("${IID_IPersistFile}",.r2)'
    ${If} $2 P<> 0
      ${IPersistFile::Load} $2 '("$0",${STGM_READWRITE}).r6'
      ${IUnknown::QueryInterface} $1 '("${IID_IPropertyStore}",.r3)'
      ${If} $6 = 0
      ${AndIf} $3 P<> 0
        System::Call '*${SYSSTRUCT_PROPERTYKEY}(${PKEY_AppUserModel_ID})p.r4'
        System::Call '*(&i2 ${VT_LPWSTR}, &i6 0, w "${PRODUCT_IDENTIFIER}", &i8 0)p.r7'
        ${IPropertyStore::SetValue} $3 '($4,$7).r6'
        ${If} $6 = 0
          ${IPropertyStore::Commit} $3 ".r6"
        ${EndIf}
        ${If} $6 = 0
          ${IPersistFile::Save} $2 '("$0",1).r6'
          ${If} $6 = 0
            StrCpy $5 "set"
          ${EndIf}
        ${EndIf}
        System::Free $4
        System::Free $7
      ${EndIf}
      ${If} $3 P<> 0
        ${IUnknown::Release} $3 ""
      ${EndIf}
      ${IUnknown::Release} $2 ""
    ${EndIf}
    ${IUnknown::Release} $1 ""
  ${EndIf}
  ${If} $5 != "set"
    !insertmacro Log "The shortcut's AppUserModelID could not be set"
  ${EndIf}
FunctionEnd

Section "-${PRODUCT_NAME}"
  SetOutPath "$INSTDIR"
  FileOpen $LogFile "${LOG}" w
  FileClose $LogFile
  !insertmacro Log "${PRODUCT_NAME} ${PRODUCT_VERSION} into $INSTDIR"
  File "/oname=${PRODUCT_EXE}" "${APP_EXE}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortCut "$SMPROGRAMS\${PRODUCT_NAME}.lnk" "$INSTDIR\${PRODUCT_EXE}" "" "$INSTDIR\${PRODUCT_EXE}" 0 \
                 SW_SHOWNORMAL "" "${PRODUCT_DESCRIPTION}"
  StrCpy $0 "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
  Call ShortcutAppUserModelId

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${PRODUCT_VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT_PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT_EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB, of our files alone (the log is still growing by a line or two).
  StrCpy $R0 0
  !insertmacro ForEachOurFile AddFileSize
  IntOp $R0 $R0 + 1023
  IntOp $R0 $R0 / 1024
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $R0

  Call RuntimeStep
SectionEnd

; Only what setup put there: never the whole folder, which the user may have chosen to share.
Section "un.${PRODUCT_NAME}"
  SectionIn RO
  ; The program first: Windows refuses to delete it while it runs, and then nothing may go, or the
  ; entry and the shortcut would be left naming a missing uninstaller.
  retry:
  ClearErrors
  Delete "$INSTDIR\${PRODUCT_EXE}"
  ${If} ${Errors}
    ${If} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(RUNNING_RETRY)" /SD IDCANCEL IDRETRY`
      Goto retry
    ${EndIf}
    DetailPrint "${PRODUCT_NAME} is running ($INSTDIR\${PRODUCT_EXE}): nothing was removed"
    SetErrorLevel 2
    Abort "$(RUNNING_NOTHING_REMOVED)"
  ${EndIf}
  !insertmacro ForEachOurFile DeleteOurFile
  RMDir "$INSTDIR"
  ; The shortcut and the entry go unless they now name another install whose program is still there.
  ; (Not a comparison of folder names: one folder has many names, Z:\… under Wine, 8.3 names.)
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == ""
  ${OrIfNot} ${FileExists} "$0\${PRODUCT_EXE}"
    Delete "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}
SectionEnd

; The site's cookies, storage and sign-ins: kept unless the user ticks this; never in a silent run.
Section /o "un.$(DELETE_DATA_SECTION)"
  ${IfNot} ${Silent}
  ${AndIf} $LOCALAPPDATA != ""
    RMDir /r "$LOCALAPPDATA\${PRODUCT_IDENTIFIER}"
  ${EndIf}
SectionEnd
