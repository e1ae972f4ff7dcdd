object OvKonfFrmMain: TOvKonfFrmMain
  Left = 0
  Top = 0
  Caption = 'ORVANE Konfiguration'
  ClientHeight = 683
  ClientWidth = 1008
  Color = clWhite
  Font.Color = clBlack
  Font.Height = -15
  Font.Name = 'Segoe UI'
  Font.Style = []
  Position = poScreenCenter
  ShowHint = True
  OnCreate = FormCreate
  OnShow = FormShow
  object panNavBar: TKLXPanelFill
    Left = 0
    Top = 0
    Width = 1008
    Height = 47
    Align = alTop
    object Label1: TLabel
      Left = 8
      Top = 2
      Caption = ' ORVANE Konfiguration'
      Font.Color = clNavy
      Font.Height = -29
      Font.Name = 'Segoe UI'
      Font.Style = [fsBold]
      ParentFont = False
    end
    object labVersion: TLabel
      Left = 880
      Top = 0
      Width = 120
      Height = 47
      Align = alRight
      Alignment = taRightJustify
      AutoSize = False
      Font.Color = clNavy
      Font.Height = -11
      Font.Name = 'Segoe UI'
      Font.Style = []
      ParentFont = False
    end
  end
  object panAppBar: TKLXPanelFill
    Left = 0
    Top = 638
    Width = 1008
    Height = 45
    Align = alBottom
    object btnOk: TKLXSpeedButton
      Left = 840
      Top = 0
      Width = 168
      Height = 45
      Align = alRight
      Caption = 'Fertig!'
      ButtonStyle = ubsOfficeTransp
      ImageList = xFrmIcons2010.pngImageListClassic
      ImageIndex = 1
      OnClick = btnOkClick
    end
    object btnAbbruch: TKLXSpeedButton
      Left = 685
      Top = 0
      Width = 155
      Height = 45
      Align = alRight
      Caption = 'Abbruch'
      ButtonStyle = ubsOfficeTransp
      ImageList = xFrmIcons2010.pngImageListClassic
      ImageIndex = 2
      OnClick = btnAbbruchClick
    end
    object btnWeiter: TKLXSpeedButton
      Left = 532
      Top = 0
      Width = 153
      Height = 45
      Align = alRight
      Caption = 'Weiter'
      ButtonStyle = ubsOfficeTransp
      ButtonLayout.AlignText2Glyph = taLeft
      ImageList = xFrmIcons2010.pngImageListClassic
      ImageIndex = 9
      OnClick = btnWeiterClick
    end
    object btnZurueck: TKLXSpeedButton
      Left = 379
      Top = 0
      Width = 153
      Height = 45
      Align = alRight
      Caption = 'Zurück'
      ButtonStyle = ubsOfficeTransp
      ImageList = xFrmIcons2010.pngImageListClassic
      ImageIndex = 10
      OnClick = btnZurueckClick
    end
  end
  object panMenuBar: TKLXPanelFill
    Left = 0
    Top = 47
    Width = 162
    Height = 591
    Align = alLeft
    Bevel.BorderColor = clWhite
    Bevel.StandardStyle = lsNone
    Transparent = True
    object KLXPanelFill21: TKLXPanelFill
      Left = 0
      Top = 0
      Width = 162
      Height = 49
      Align = alTop
    end
    object btnMenuMenu: TKLXSpeedButton
      Tag = 1
      Left = 0
      Top = 49
      Width = 162
      Height = 60
      Align = alTop
      Caption = 'Menü'
      ButtonStyle = ubsOffice
      ThemeMode = ttmNone
      ButtonLayout.Alignment = agCenterLeft
      ButtonLayout.OffsetX = 5
      GroupIndex = 1
      ImageList = xFrmIcons2010.ImageListMenu32
      ImageIndex = 99
      OnClick = btnMenuMenuClick
    end
    object btnMenIni: TKLXSpeedButton
      Tag = 1
      Left = 0
      Top = 109
      Width = 162
      Height = 60
      Align = alTop
      Caption = 'INI-Datei'
      ButtonStyle = ubsOffice
      ThemeMode = ttmNone
      ButtonLayout.Alignment = agCenterLeft
      ButtonLayout.OffsetX = 5
      GroupIndex = 1
      ImageList = xFrmIcons2010.ImageListMenu32
      ImageIndex = 104
      OnClick = btnMenIniClick
    end
    object btnMenVerzeichnisse: TKLXSpeedButton
      Tag = 1
      Left = 0
      Top = 169
      Width = 162
      Height = 60
      Align = alTop
      Caption = 'Verzeichnisse'
      ButtonStyle = ubsOffice
      ThemeMode = ttmNone
      ButtonLayout.Alignment = agCenterLeft
      ButtonLayout.OffsetX = 5
      GroupIndex = 1
      ImageList = xFrmIcons2010.ImageListMenu32
      ImageIndex = 105
      OnClick = btnMenVerzeichnisseClick
    end
    object btnMenDatenbank: TKLXSpeedButton
      Tag = 1
      Left = 0
      Top = 229
      Width = 162
      Height = 60
      Align = alTop
      Caption = 'Datenbank'
      ButtonStyle = ubsOffice
      ThemeMode = ttmNone
      ButtonLayout.Alignment = agCenterLeft
      ButtonLayout.OffsetX = 5
      GroupIndex = 1
      ImageList = xFrmIcons2010.ImageListMenu32
      ImageIndex = 106
      OnClick = btnMenDatenbankClick
    end
    object btnMenCrystal: TKLXSpeedButton
      Tag = 1
      Left = 0
      Top = 289
      Width = 162
      Height = 60
      Align = alTop
      Caption = 'Crystal-Reports'
      ButtonStyle = ubsOffice
      ThemeMode = ttmNone
      ButtonLayout.Alignment = agCenterLeft
      ButtonLayout.OffsetX = 5
      GroupIndex = 1
      ImageList = xFrmIcons2010.ImageListMenu32
      ImageIndex = 107
      OnClick = btnMenCrystalClick
    end
    object btnMenScanner: TKLXSpeedButton
      Tag = 1
      Left = 0
      Top = 349
      Width = 162
      Height = 60
      Align = alTop
      Caption = 'BHT-Scanner'
      ButtonStyle = ubsOffice
      ThemeMode = ttmNone
      ButtonLayout.Alignment = agCenterLeft
      ButtonLayout.OffsetX = 5
      GroupIndex = 1
      ImageList = xFrmIcons2010.ImageListMenu32
      ImageIndex = 108
      OnClick = btnMenScannerClick
    end
    object btnMenFertig: TKLXSpeedButton
      Tag = 1
      Left = 0
      Top = 409
      Width = 162
      Height = 60
      Align = alTop
      Caption = 'Fertig'
      ButtonStyle = ubsOffice
      ThemeMode = ttmNone
      ButtonLayout.Alignment = agCenterLeft
      ButtonLayout.OffsetX = 5
      GroupIndex = 1
      ImageList = xFrmIcons2010.ImageListMenu32
      ImageIndex = 25
      OnClick = btnMenFertigClick
    end
    object btnMenAssi: TKLXSpeedButton
      Tag = 1
      Left = 0
      Top = 469
      Width = 162
      Height = 60
      Align = alTop
      Caption = 'Assistent'
      ButtonStyle = ubsOffice
      ThemeMode = ttmNone
      ButtonLayout.Alignment = agCenterLeft
      ButtonLayout.OffsetX = 5
      GroupIndex = 1
      ImageList = xFrmIcons2010.ImageListMenu32
      ImageIndex = 109
      OnClick = btnMenAssiClick
    end
  end
  object KLXPageControl1: TKLXPageControl
    Left = 162
    Top = 47
    Width = 846
    Height = 591
    Align = alClient
    TabBkColor = clWhite
    Transparent = True
    ActivePage = tsFertig
    OnChange = KLXPageControl1Change
    object tsMenu: TKLXTabSheet
      Caption = 'Menü'
      object panMaskeMenu: TKLXPanelFill
        Left = 0
        Top = 0
        Width = 842
        Height = 587
        Align = alClient
        object KLXHTMLLabel9: TKLXHTMLLabel
          Left = 16
          Top = 8
          Width = 740
          Height = 40
          AutoSize = False
          WordWrap = True
          Caption = 'Die Grundeinstellungen von <b>ORVANE</b> werden in einer INI-Datei <b>auf diesem Rechner</b> gespeichert.'
        end
        object btnWiki: TKLXSpeedButton
          Tag = 1
          Left = 790
          Top = 8
          Width = 28
          Height = 28
          ButtonStyle = ubsOfficeTransp
          ImageList = xFrmIcons2010.IListButtons
          ImageIndex = 1
          UseCaption = False
          OnClick = btnWikiClick
        end
        object Label53: TLabel
          Left = 16
          Top = 50
          Caption = 'Achtung! Führen Sie dieses Programm als Administrator aus!'
          Font.Color = clBlack
          Font.Height = -15
          Font.Name = 'Segoe UI'
          Font.Style = [fsBold]
          ParentFont = False
        end
        object labHinweisPfadeFehlen: TKLXHTMLLabel
          Left = 16
          Top = 530
          Width = 810
          Height = 44
          AutoSize = False
          WordWrap = True
          Caption = '<b>Hinweis:</b>Die Verzeichnisse wurden noch nicht festgelegt! Bitte auf der Seite "Verzeichnisse" die Ordner auswählen!'
          Font.Color = clRed
          Font.Height = -15
          Font.Name = 'Segoe UI'
          Font.Style = []
          ParentFont = False
        end
        object labEinstellungen: TLabel
          Left = 16
          Top = 84
          Caption = 'Einstellungen:'
          Font.Color = clBlack
          Font.Height = -15
          Font.Name = 'Segoe UI'
          Font.Style = [fsBold]
          ParentFont = False
        end
        object KLXTechnicalLine2: TKLXTechnicalLine
          Left = 0
          Top = 123
          Width = 116
          Height = 12
          LineStartSign = leClosedArrowLeft
          LineEndingsign = leCircle
          SignSize = 10
          SignPlaces = spBoth
        end
        object KLXHTMLLabel2: TKLXHTMLLabel
          Left = 120
          Top = 119
          Width = 700
          Height = 50
          AutoSize = False
          WordWrap = True
          Caption = 'Hier wird angezeigt, in welcher Datei die Einstellungen <b>gespeichert</b> werden. Sie können hier auch eine andere INI-Datei auswählen.'
        end
        object KLXTechnicalLine3: TKLXTechnicalLine
          Left = 0
          Top = 183
          Width = 116
          Height = 12
          LineStartSign = leClosedArrowLeft
          LineEndingsign = leCircle
          SignSize = 10
          SignPlaces = spBoth
        end
        object KLXHTMLLabel3: TKLXHTMLLabel
          Left = 120
          Top = 179
          Width = 700
          Height = 50
          AutoSize = False
          WordWrap = True
          Caption = 'Wählen Sie hier die <b>Verzeichnisse</b> für Reports, Formulare, Updates, Benutzer-Profile usw. aus.'
        end
        object KLXTechnicalLine4: TKLXTechnicalLine
          Left = 0
          Top = 243
          Width = 116
          Height = 12
          LineStartSign = leClosedArrowLeft
          LineEndingsign = leCircle
          SignSize = 10
          SignPlaces = spBoth
        end
        object KLXHTMLLabel4: TKLXHTMLLabel
          Left = 120
          Top = 239
          Width = 700
          Height = 50
          AutoSize = False
          WordWrap = True
          Caption = 'Mit diesen Einstellungen greift das Programm auf die <b>Datenbank</b> zu. Nur wenn diese korrekt sind, kann das Programm funktionieren!'
        end
        object KLXTechnicalLine5: TKLXTechnicalLine
          Left = 0
          Top = 303
          Width = 116
          Height = 12
          LineStartSign = leClosedArrowLeft
          LineEndingsign = leCircle
          SignSize = 10
          SignPlaces = spBoth
        end
        object KLXHTMLLabel5: TKLXHTMLLabel
          Left = 120
          Top = 299
          Width = 700
          Height = 50
          AutoSize = False
          WordWrap = True
          Caption = 'Hier kann man angeben, mit welcher Version von <b>Crystal-Reports (Runtime)</b> gearbeitet werden soll.'
        end
        object KLXTechnicalLine6: TKLXTechnicalLine
          Left = 0
          Top = 363
          Width = 116
          Height = 12
          LineStartSign = leClosedArrowLeft
          LineEndingsign = leCircle
          SignSize = 10
          SignPlaces = spBoth
        end
        object KLXHTMLLabel6: TKLXHTMLLabel
          Left = 120
          Top = 359
          Width = 700
          Height = 50
          AutoSize = False
          WordWrap = True
          Caption = 'Diese Einstellungen werden für <b>BHT-Scanner</b> benötigt. Man legt hier u.a. den Port fest, an dem die Scanner-Übertragungseinheit angeschlossen ist.'
        end
        object KLXTechnicalLine7: TKLXTechnicalLine
          Left = 0
          Top = 423
          Width = 116
          Height = 12
          LineStartSign = leClosedArrowLeft
          LineEndingsign = leCircle
          SignSize = 10
          SignPlaces = spBoth
        end
        object KLXHTMLLabel7: TKLXHTMLLabel
          Left = 120
          Top = 419
          Width = 700
          Height = 50
          AutoSize = False
          WordWrap = True
          Caption = 'Klicken Sie hier, wenn alle Einstellungen gemacht wurden und gespeichert werden können.'
        end
        object KLXTechnicalLine8: TKLXTechnicalLine
          Left = 0
          Top = 483
          Width = 116
          Height = 12
          LineStartSign = leClosedArrowLeft
          LineEndingsign = leCircle
          SignSize = 10
          SignPlaces = spBoth
        end
        object KLXHTMLLabel8: TKLXHTMLLabel
          Left = 120
          Top = 479
          Width = 700
          Height = 50
          AutoSize = False
          WordWrap = True
          Caption = 'Der Assistent führt Sie durch <b>alle</b> benötigten Einstellungen.'
        end
      end
    end
    object tsIniDatei: TKLXTabSheet
      Caption = 'INI-Datei'
      object panHeaderIni: TKLXPanelFill
        Left = 0
        Top = 0
        Width = 842
        Height = 64
        Align = alTop
        object labTitelIni: TLabel
          Left = 16
          Top = 6
          Caption = 'INI-Datei:'
          Font.Color = 460551
          Font.Height = -15
          Font.Name = 'Segoe UI'
          Font.Style = [fsBold]
          ParentFont = False
        end
        object labInfoIni: TLabel
          Left = 16
          Top = 26
          Width = 810
          Height = 36
          AutoSize = False
          WordWrap = True
          Caption = 'In dieser Datei werden die Einstellungen gespeichert. Sie können hier auch eine andere Datei auswählen, wenn Sie diese bearbeiten wollen.'
        end
      end
      object panMaskeIni: TKLXPanelFill
        Left = 0
        Top = 64
        Width = 842
        Height = 523
        Align = alClient
        object labIniFile: TLabel
          Left = 16
          Top = 19
          Caption = 'INI-Datei:'
          FocusControl = editIniFile
        end
        object editIniFile: TKLXFileOpenEdit
          Left = 226
          Top = 16
          Width = 590
          Height = 26
          Filter = 'Ini-Dateien|*.ini'
          DefaultExt = '.ini'
          FilenameOnly = False
          OnModified = editIniFileModified
          OnDlgChange = editIniFileDlgChange
          OnBrowse = editIniFileBrowse
        end
        object labHinweisIni1: TLabel
          Left = 226
          Top = 52
          Cursor = crHandPoint
          Caption = 'Weitere Hinweise im Internet'
          Font.Color = clBlue
          Font.Height = -15
          Font.Name = 'Segoe UI'
          Font.Style = [fsUnderline]
          ParentFont = False
          OnClick = labHinweisIni1Click
        end
        object labHinweisIni2: TLabel
          Left = 226
          Top = 76
          Cursor = crHandPoint
          Caption = 'Hinweise im Internet zum Starten von ORVANE'
          Font.Color = clBlue
          Font.Height = -15
          Font.Name = 'Segoe UI'
          Font.Style = [fsUnderline]
          ParentFont = False
          OnClick = labHinweisIni2Click
        end
        object KLXScrollBox1: TKLXScrollBox
          Left = 16
          Top = 112
          Width = 810
          Height = 300
          Color = clInfoBk
          VertScrollBar.Range = 1000
          object KLXHTMLLabel1: TKLXHTMLLabel
            Left = 8
            Top = 8
            Width = 770
            Height = 260
            AutoSize = False
            WordWrap = True
            Caption = 'Die INI-Datei heißt normalerweise <b>ORVANE.INI</b> und liegt im Ordner <b>Tolmera</b> der öffentlichen Dokumente dieses Rechners.<br><br>Sie liegt nicht mehr im Programmordner, weil dort nur der Administrator schreiben darf.<br><br>Mit dem Schalter <b>/K=</b> gefolgt von Pfad und Dateiname ohne ".ini" verwendet ORVANE eine andere INI-Datei. Enthält der Pfad Leerzeichen, wird der ganze Schalter in Anführungszeichen gesetzt, z.B. "/K=/srv/orvane daten/ORVANE".'
          end
        end
      end
    end
    object tsPfade: TKLXTabSheet
      Caption = 'Verzeichnisse'
      object panHeaderPfade: TKLXPanelFill
        Left = 0
        Top = 0
        Width = 842
        Height = 64
        Align = alTop
        object labTitelPfade: TLabel
          Left = 16
          Top = 6
          Caption = 'Verzeichnisse:'
          Font.Color = 460551
          Font.Height = -15
          Font.Name = 'Segoe UI'
          Font.Style = [fsBold]
          ParentFont = False
        end
        object labInfoPfade: TLabel
          Left = 16
          Top = 26
          Width = 810
          Height = 36
          AutoSize = False
          WordWrap = True
          Caption = 'Hier werden die Verzeichnisse angegeben, in denen Dateien liegen, die von ORVANE benötigt werden.'
        end
      end
      object panMaskePfade: TKLXPanelFill
        Left = 0
        Top = 64
        Width = 842
        Height = 523
        Align = alClient
        object labReport: TLabel
          Left = 16
          Top = 19
          Caption = 'Reports*:'
          FocusControl = EditReport
        end
        object EditReport: TKLXBrowseEdit
          Left = 226
          Top = 16
          Width = 480
          Height = 26
          Hint = 'Pfad zu den Report-Dateien'
          Options = [doBrowseForComputer, doReturnFileSysDirs, doShowFiles, doShowPath, doNewGUI]
          StartFolder = bfoMyComputer
          OnExecute = FolderEditExecute
        end
        object labFormular: TLabel
          Left = 16
          Top = 51
          Caption = 'Formulare*: '
          FocusControl = EditFormular
        end
        object EditFormular: TKLXBrowseEdit
          Left = 226
          Top = 48
          Width = 480
          Height = 26
          Hint = 'Pfad zu den Formulardateien'
          Options = [doBrowseForComputer, doReturnFileSysDirs, doShowFiles, doShowPath, doNewGUI]
          StartFolder = bfoMyComputer
          OnExecute = FolderEditExecute
        end
        object labUpdate: TLabel
          Left = 16
          Top = 83
          Caption = 'Updates*:'
          FocusControl = EditUpdate
        end
        object EditUpdate: TKLXBrowseEdit
          Left = 226
          Top = 80
          Width = 480
          Height = 26
          Hint = 'Update-Pfad'
          Options = [doBrowseForComputer, doReturnFileSysDirs, doShowFiles, doShowPath, doNewGUI]
          StartFolder = bfoMyComputer
          OnExecute = FolderEditExecute
        end
        object labBenutzerprofile: TLabel
          Left = 16
          Top = 115
          Caption = 'Benutzerprofile: *'
          FocusControl = editBenutzerprofile
        end
        object editBenutzerprofile: TKLXBrowseEdit
          Left = 226
          Top = 112
          Width = 480
          Height = 26
          Hint = 'Pfad zu den Report-Dateien'
          Options = [doBrowseForComputer, doReturnFileSysDirs, doShowFiles, doShowPath, doNewGUI]
          StartFolder = bfoMyComputer
          OnExecute = FolderEditExecute
        end
        object Label50: TLabel
          Left = 16
          Top = 160
          Caption = '* Pfade ohne letztes "\" angeben. Beispiel : "R:\ORVANE\Updates"'
          Font.Color = clNavy
          Font.Height = -15
          Font.Name = 'Segoe UI'
          Font.Style = []
          ParentFont = False
        end
      end
    end
    object tsDatenbank: TKLXTabSheet
      Caption = 'Datenbank'
      object panHeaderDatenbank: TKLXPanelFill
        Left = 0
        Top = 0
        Width = 842
        Height = 64
        Align = alTop
        object labTitelDatenbank: TLabel
          Left = 16
          Top = 6
          Caption = 'Datenbank:'
          Font.Color = 460551
          Font.Height = -15
          Font.Name = 'Segoe UI'
          Font.Style = [fsBold]
          ParentFont = False
        end
        object labInfoDatenbank: TLabel
          Left = 16
          Top = 26
          Width = 810
          Height = 36
          AutoSize = False
          WordWrap = True
          Caption = 'Hier werden die Datenbank-Parameter angegeben. Mit diesen Einstellungen greift ORVANE auf die Datenbank zu.'
        end
      end
      object panNavBarDatenbank: TKLXPanelFill
        Left = 0
        Top = 542
        Width = 842
        Height = 45
        Align = alBottom
        object btnSQLServerSuchen: TKLXSpeedButton
          Left = 0
          Top = 0
          Width = 170
          Height = 45
          Align = alLeft
          Caption = 'Server suchen'
          ButtonStyle = ubsOfficeTransp
          ThemeMode = ttmNative
          ImageList = xFrmIcons2010.pngImageListClassic
          ImageIndex = 4
          OnClick = btnSQLServerSuchen2Click
        end
        object btnSQLTextConnection: TKLXSpeedButton
          Left = 170
          Top = 0
          Width = 200
          Height = 45
          Align = alLeft
          Caption = 'Verbindung testen'
          ButtonStyle = ubsOfficeTransp
          ThemeMode = ttmNative
          ImageList = xFrmIcons2010.pngImageListClassic
          ImageIndex = 23
          OnClick = btnSQLTextConnectionClick
        end
      end
      object panMaskeDatenbank: TKLXPanelFill
        Left = 0
        Top = 64
        Width = 842
        Height = 478
        Align = alClient
        object labAlias: TLabel
          Left = 16
          Top = 15
          Caption = 'Name der Datenquelle:'
          FocusControl = EditAlias
        end
        object EditAlias: TEdit
          Left = 226
          Top = 12
          Width = 330
          Height = 26
          Hint = 'Diese Datenbank (=Alias) wird vom Programm verwendet.'
          OnExit = EditAliasExit
        end
        object btnMenuAliasAuswahl: TKLXSpeedButton
          Left = 564
          Top = 10
          Width = 140
          Height = 30
          Tag = 1
          Caption = 'Auswählen...'
          ButtonStyle = ubsWin40
          ThemeMode = ttmNone
          OnClick = btnMenuAliasAuswahlClick
        end
        object labDBDriver: TLabel
          Left = 16
          Top = 51
          Caption = 'Datenbank-Typ:'
          FocusControl = cboDBDriver
        end
        object cboDBDriver: TComboBox
          Left = 226
          Top = 48
          Width = 330
          Height = 26
          Items.Strings = (
            ''
            'MSSQL'
            'MYSQL'
            'ORACLE')
        end
        object labDBDriverExactName: TLabel
          Left = 16
          Top = 87
          Caption = 'Datenbank-Treiber:'
        end
        object cboDBDriverExactName: TKLXDBDriverComboBox
          Left = 226
          Top = 84
          Width = 330
          Height = 26
          Flat = True
          ThemeMode = ttmNone
          CustomButtonsStyle = ubsExplorer
          CustomButtonWidth = 26
        end
        object labDBServer: TLabel
          Left = 16
          Top = 123
          Caption = 'Datenbank Server-Name:'
        end
        object editDBServer: TKLXEdit
          Left = 226
          Top = 120
          Width = 330
          Height = 26
          Hint = 'Name des Datenbank-Servers (local) = lokale Datenbank. Mit Port: Server:Port oder Server,Port'
          Bevel.Mode = bmWindows
          Caret.BlinkRate = 530
          CustomButtonParentCtlXP = False
          Flat = True
        end
        object btnSQLServerSuchen2: TKLXSpeedButton
          Left = 564
          Top = 118
          Width = 160
          Height = 30
          Tag = 1
          Caption = 'Server suchen...'
          ButtonStyle = ubsWin40
          ThemeMode = ttmNone
          OnClick = btnSQLServerSuchen2Click
        end
        object labDatabaseName: TLabel
          Left = 16
          Top = 159
          Caption = 'Datenbank-Name:'
          FocusControl = editDatabaseName
        end
        object editDatabaseName: TEdit
          Left = 226
          Top = 156
          Width = 330
          Height = 26
          Hint = 'MSSQL: Datenbankname.'
        end
        object labPreFix: TLabel
          Left = 16
          Top = 195
          Caption = 'Tabellen-Prefix:'
          FocusControl = editPreFix
        end
        object editPreFix: TEdit
          Left = 226
          Top = 192
          Width = 330
          Height = 26
        end
        object labDBUser: TLabel
          Left = 16
          Top = 231
          Caption = 'Datenbank-User:'
          FocusControl = editDBUser
        end
        object editDBUser: TEdit
          Left = 226
          Top = 228
          Width = 330
          Height = 26
        end
        object labDBPasswort: TLabel
          Left = 16
          Top = 267
          Caption = 'Datenbank-Passwort:'
          FocusControl = editDBPasswort
        end
        object editDBPasswort: TEdit
          Left = 226
          Top = 264
          Width = 330
          Height = 26
          PasswordChar = '*'
        end
        object labDBPasswort2: TLabel
          Left = 16
          Top = 303
          Caption = 'Passwort bestätigen:'
          FocusControl = editDBPasswort2
        end
        object editDBPasswort2: TEdit
          Left = 226
          Top = 300
          Width = 330
          Height = 26
          PasswordChar = '*'
        end
        object chkUseWindowsSecure: TKLXCheckBox
          Left = 226
          Top = 338
          Width = 480
          Height = 26
          Transparent = True
          Caption = 'Windows-Anmeldung benutzen (Trusted Security)'
          Font.Color = clNavy
          Font.Height = -15
          Font.Name = 'Segoe UI'
          Font.Style = [fsBold]
          ParentFont = False
        end
        object Label21: TLabel
          Left = 226
          Top = 380
          Cursor = crHandPoint
          Caption = 'Weitere Hinweise im Internet'
          Font.Color = clBlue
          Font.Height = -15
          Font.Name = 'Segoe UI'
          Font.Style = [fsUnderline]
          ParentFont = False
          OnClick = labHinweisIni1Click
        end
        object lanHinweisADO: TLabel
          Left = 500
          Top = 380
          Cursor = crHandPoint
          Caption = 'Hinweise zu ADO im Internet'
          Font.Color = clBlue
          Font.Height = -15
          Font.Name = 'Segoe UI'
          Font.Style = [fsUnderline]
          ParentFont = False
          OnClick = lanHinweisADOClick
        end
        object panAliasAuswahl: TKLXPanelFill
          Left = 420
          Top = 4
          Width = 400
          Height = 200
          Bevel.StyleOuter = bvRaised
          Bevel.WidthOuter = 2
          Bevel.StyleInner = bvNormal
          Visible = False
          object labAliasTitel: TLabel
            Left = 12
            Top = 10
            Caption = 'Vorhandene Daten-Quellen:'
            Font.Color = clBlack
            Font.Height = -15
            Font.Name = 'Segoe UI'
            Font.Style = [fsBold]
            ParentFont = False
          end
          object labAliasInfo: TLabel
            Left = 12
            Top = 34
            Width = 372
            Height = 40
            AutoSize = False
            WordWrap = True
            Caption = 'Wählen Sie eine Datenquelle dieses Rechners aus und übernehmen Sie sie.'
          end
          object KLXDBAliasNamesComboBox1: TKLXDBAliasNamesComboBox
            Left = 12
            Top = 80
            Width = 372
            Height = 26
            Hint = 'Alias auswählen'
            Style = csDropDownList
          end
          object panAppBarAlias: TKLXPanelFill
            Left = 4
            Top = 151
            Width = 392
            Height = 45
            Align = alBottom
            object KLXSpeedButton2: TKLXSpeedButton
              Left = 0
              Top = 0
              Width = 150
              Height = 45
              Align = alLeft
              Caption = 'Abbrechen'
              ButtonStyle = ubsOfficeTransp
              ImageList = xFrmIcons2010.pngImageListClassic
              ImageIndex = 2
              OnClick = KLXSpeedButton2Click
            end
            object KLXSpeedButton1: TKLXSpeedButton
              Left = 242
              Top = 0
              Width = 150
              Height = 45
              Align = alRight
              Hint = 'Ausgewählten Alias übernehmen'
              Caption = 'Übernehmen'
              ButtonStyle = ubsOfficeTransp
              ImageList = xFrmIcons2010.pngImageListClassic
              ImageIndex = 1
              OnClick = KLXSpeedButton1Click
            end
          end
        end
      end
    end
    object tsCrystal: TKLXTabSheet
      Caption = 'Crystal-Reports'
      object panHeaderCrystal: TKLXPanelFill
        Left = 0
        Top = 0
        Width = 842
        Height = 64
        Align = alTop
        object labTitelCrystal: TLabel
          Left = 16
          Top = 6
          Caption = 'Crystal-Reports:'
          Font.Color = 460551
          Font.Height = -15
          Font.Name = 'Segoe UI'
          Font.Style = [fsBold]
          ParentFont = False
        end
        object labInfoCrystal: TLabel
          Left = 16
          Top = 26
          Width = 810
          Height = 36
          AutoSize = False
          WordWrap = True
          Caption = 'Legen Sie hier die Version von Crystal-Reports fest, mit der ORVANE arbeiten soll und mit welchen Optionen.'
        end
      end
      object panMaskeCrystal: TKLXPanelFill
        Left = 0
        Top = 64
        Width = 842
        Height = 523
        Align = alClient
        object rgrpCRVersion: TKLXRadioGroup
          Left = 16
          Top = 12
          Width = 560
          Height = 200
          Transparent = True
          Caption = 'Crystal-Runtime Version:'
          Items.Strings = (
            'Durch Programmparameter (global) festgelegt'
            'In ORVANE eingebaute Schnittstelle 8.5'
            'CRRUN10 (nicht mehr unterstützt)'
            'CRRUN11 Crystal Runtime (bis 2009)'
            'CRRUN12 Crystal Runtime (2010)'
            'CRRUN12 mit StayReady (ab 2011, empfolhen)')
        end
        object chkConnectBeforePrint: TKLXCheckBox
          Left = 16
          Top = 226
          Width = 560
          Height = 26
          Transparent = True
          Caption = 'Verbindungstest vor dem Drucken durchführen?'
        end
        object chkUseSQLServerName: TKLXCheckBox
          Left = 16
          Top = 258
          Width = 560
          Height = 26
          Transparent = True
          Hint = 'SQL-Servername an CrystalReports übergeben?'
          Caption = 'Server-Name an Crystal-Reports übergeben!'
        end
        object chkUseDatabaseName: TKLXCheckBox
          Left = 16
          Top = 290
          Width = 560
          Height = 26
          Transparent = True
          Caption = 'Datenbank-Name an Crystal-Reports übergeben!'
        end
        object chkUseODBCDriver: TKLXCheckBox
          Left = 16
          Top = 322
          Width = 560
          Height = 26
          Transparent = True
          Caption = 'ODBC-Datenquelle vorhanden'
        end
        object labHinweiseCRRUN12: TLabel
          Left = 16
          Top = 364
          Cursor = crHandPoint
          Caption = 'Informationen zu CRRUN12 im Internet'
          Font.Color = clBlue
          Font.Height = -15
          Font.Name = 'Segoe UI'
          Font.Style = [fsUnderline]
          ParentFont = False
          OnClick = labHinweiseCRRUN12Click
        end
        object Label70: TLabel
          Left = 16
          Top = 396
          Caption = 'Empfehlung: Alle Optionen markieren!'
          Font.Color = clNavy
          Font.Height = -15
          Font.Name = 'Segoe UI'
          Font.Style = []
          ParentFont = False
        end
      end
    end
    object tsScanner: TKLXTabSheet
      Caption = 'BHT-Scanner'
      object panHeaderScanner: TKLXPanelFill
        Left = 0
        Top = 0
        Width = 842
        Height = 64
        Align = alTop
        object labTitelScanner: TLabel
          Left = 16
          Top = 6
          Caption = 'BHT-Scanner:'
          Font.Color = 460551
          Font.Height = -15
          Font.Name = 'Segoe UI'
          Font.Style = [fsBold]
          ParentFont = False
        end
        object labInfoScanner: TLabel
          Left = 16
          Top = 26
          Width = 810
          Height = 36
          AutoSize = False
          WordWrap = True
          Caption = 'Diese Einstellungen sind für die Verbindung der Übertragungsstation zum Rechner wichtig:'
        end
      end
      object panMaskeScanner: TKLXPanelFill
        Left = 0
        Top = 64
        Width = 842
        Height = 523
        Align = alClient
        object labScannerPort: TLabel
          Left = 16
          Top = 19
          Caption = 'Scanner-Port:'
          FocusControl = editScannerPort
        end
        object editScannerPort: TEdit
          Left = 226
          Top = 16
          Width = 80
          Height = 26
          Text = '1'
        end
        object labScannerTempPath: TLabel
          Left = 16
          Top = 51
          Caption = 'Pfad für temp. Dateien:'
        end
        object editScannerTempPath: TKLXBrowseEdit
          Left = 226
          Top = 48
          Width = 480
          Height = 26
          Hint = 'Programmpfad, normalerweise NICHT ändern!'
          TabStop = False
          CustomButtonWidth = 35
          Options = [doBrowseForComputer, doReturnFileSysDirs, doShowFiles, doShowPath, doNewGUI]
          StartFolder = bfoMyComputer
          OnExecute = FolderEditExecute
        end
        object labHinweisBHT: TLabel
          Left = 16
          Top = 92
          Cursor = crHandPoint
          Caption = 'Bedienungsanleitung für BHT-Scanner-Software aus dem Internet herunterladen'
          Font.Color = clBlue
          Font.Height = -15
          Font.Name = 'Segoe UI'
          Font.Style = [fsUnderline]
          ParentFont = False
          OnClick = labHinweisBHTClick
        end
        object KLXNImage5: TKLXNImage
          Left = 16
          Top = 132
          Width = 120
          Height = 96
        end
        object KLXTechnicalLine1: TKLXTechnicalLine
          Left = 136
          Top = 200
          Width = 420
          Height = 12
          LineStartSign = leCircle
          LineEndingsign = leClosedArrowRight
          SignSize = 10
          SignPlaces = spBoth
        end
        object Label61: TLabel
          Left = 564
          Top = 195
          Caption = 'Computer'
        end
        object Label77: TLabel
          Left = 16
          Top = 252
          Width = 810
          Height = 44
          AutoSize = False
          WordWrap = True
          Caption = 'Sie hat nichts mit Quendal zu tun! Quendal benutzt ein W-LAN zur Kommunikation mit dem SQL-Server.'
          Font.Color = clNavy
          Font.Height = -15
          Font.Name = 'Segoe UI'
          Font.Style = [fsBold]
          ParentFont = False
        end
      end
    end
    object tsFertig: TKLXTabSheet
      Caption = 'Fertig'
      object panHeaderFertig: TKLXPanelFill
        Left = 0
        Top = 0
        Width = 842
        Height = 64
        Align = alTop
        object labTitelFertig: TLabel
          Left = 16
          Top = 6
          Caption = 'Fertig!'
          Font.Color = 460551
          Font.Height = -15
          Font.Name = 'Segoe UI'
          Font.Style = [fsBold]
          ParentFont = False
        end
        object labInfoFertig: TLabel
          Left = 16
          Top = 26
          Width = 810
          Height = 36
          AutoSize = False
          WordWrap = True
          Caption = 'Speichern Sie die Einstellungen in der INI-Datei.'
        end
      end
      object panMaskeFertig: TKLXPanelFill
        Left = 0
        Top = 64
        Width = 842
        Height = 523
        Align = alClient
        object labFertig1: TLabel
          Left = 16
          Top = 16
          Caption = 'Klicken Sie auf [Speichern], um die Einstellungen in der ausgewählten INI-Datei'
        end
        object labFertigIniDatei: TLabel
          Left = 16
          Top = 42
          Width = 810
          Height = 22
          AutoSize = False
          EllipsisPosition = epPathEllipsis
          Font.Color = clBlack
          Font.Height = -15
          Font.Name = 'Segoe UI'
          Font.Style = [fsBold]
          ParentFont = False
        end
        object labFertig2: TLabel
          Left = 16
          Top = 68
          Width = 810
          Height = 44
          AutoSize = False
          WordWrap = True
          Caption = 'zu speichern. Die Konfigurationsdatei wird gespeichert und das Konfigurationspogramm wird beendet.'
        end
        object chkFertigCreateAlias: TKLXCheckBox
          Left = 16
          Top = 120
          Width = 400
          Height = 26
          Transparent = True
          Caption = 'Alias erzeugen!'
        end
        object Label76: TLabel
          Left = 16
          Top = 170
          Caption = 'Hinweise im Internet:'
          Font.Color = clBlack
          Font.Height = -15
          Font.Name = 'Segoe UI'
          Font.Style = [fsBold]
          ParentFont = False
        end
        object Label71: TLabel
          Left = 32
          Top = 196
          Cursor = crHandPoint
          Caption = 'Starten von ORVANE'
          Font.Color = clBlue
          Font.Height = -15
          Font.Name = 'Segoe UI'
          Font.Style = [fsUnderline]
          ParentFont = False
          OnClick = labHinweisIni2Click
        end
        object Label72: TLabel
          Left = 32
          Top = 222
          Cursor = crHandPoint
          Caption = 'Weitere Hinweise'
          Font.Color = clBlue
          Font.Height = -15
          Font.Name = 'Segoe UI'
          Font.Style = [fsUnderline]
          ParentFont = False
          OnClick = labHinweisIni1Click
        end
        object Label73: TLabel
          Left = 32
          Top = 248
          Cursor = crHandPoint
          Caption = 'ADO und ORVANE'
          Font.Color = clBlue
          Font.Height = -15
          Font.Name = 'Segoe UI'
          Font.Style = [fsUnderline]
          ParentFont = False
          OnClick = lanHinweisADOClick
        end
        object Label74: TLabel
          Left = 32
          Top = 274
          Cursor = crHandPoint
          Caption = 'Informationen zu CRRUN12'
          Font.Color = clBlue
          Font.Height = -15
          Font.Name = 'Segoe UI'
          Font.Style = [fsUnderline]
          ParentFont = False
          OnClick = labHinweiseCRRUN12Click
        end
        object Label75: TLabel
          Left = 32
          Top = 300
          Cursor = crHandPoint
          Caption = 'Installation mySQL-ODB-Treiber'
          Font.Color = clBlue
          Font.Height = -15
          Font.Name = 'Segoe UI'
          Font.Style = [fsUnderline]
          ParentFont = False
          OnClick = Label75Click
        end
      end
    end
  end
  object NetUpdate1: TNetUpdate
    URL = 'https://www.tolmera.de/files/updates/ovconfig/controlfile.inf'
    Agent = 'TNetUpdate'
    Signature = 'NetUpdate'
    DateFormat = 'dd/mm/yyyy'
    DateSeparator = '/'
    TimeFormat = 'hh:nn'
    TimeSeparator = ':'
    TempDirectory = '.'
    PostUpdateInfo.Enabled = False
    LogFileName = 'NUPDATE.LOG'
    TimeOut = 5000
    ReceiveTimeOut = 5000
  end
  object NetUpdateWizardGerman1: TNetUpdateWizardGerman
    Welcome = 'Klicken Sie auf Starten, um mit der Updateprüfung zu beginnen...'
    StartButton = 'Start'
    NextButton = 'Weiter'
    ExitButton = 'Schließen'
    RestartButton = 'Neu starten'
    CancelButton = 'Abbrechen'
    FailedDownload = 'Fehler beim Download'
    GetUpdateButton = 'Weiter'
    NewVersionFound = 'Es wurde eine neue Version gefunden'
    NewVersion = 'Neue Version'
    NoNewVersionAvail = 'Keine neue Version verfügbar.'
    NewVersionAvail = 'Es ist eine neue Version verfügbar'
    CurrentVersion = 'Ihre Version'
    NoFilesFound = 'Auf dem Server wurden keine Dateien gefunden.'
    NoUpdateOnServer = 'Kein Update vorhanden auf Server ...'
    CannotConnect = 'Die Verbindung zum Server konnte nicht hergestellt werden'
    WhatsNew = 'Was ist neu?'
    License = 'Lizenzvereinbarung'
    AcceptLicense = 'Ich akzeptiere die Vereinbarung'
    NotAcceptLicense = 'Ich lehne die Vereinbarung ab'
    ComponentsAvail = 'Verfügbare Anwendungskomponenten'
    DownloadingFiles = 'Lade Dateien'
    CurrentProgress = 'Dateidownload:'
    TotalProgress = 'Gesamter Updateverlauf:'
    UpdateComplete = 'Der Download des Updates ist komplett!'
    RestartInfo = 'Bestätigen Sie den Neustart des Programms, '#13#10'um das Update zu starten.'
    WhatsNewPopup = 'Anzeigen in Notepad'
    LicensePopup = 'View in Notepad'
  end
  object NetUpdateWizard1: TNetUpdateWizard
    NetUpdate = NetUpdate1
    Language = NetUpdateWizardGerman1
    Font.Height = -13
    Font.Name = 'Segoe UI'
  end
  object KLXStarter1: TKLXStarter
  end
  object ADOConnection1: TADOConnection
    ConnectionTimeout = 60
    LoginPrompt = False
    Mode = cmReadWrite
    Provider = 'SQLOLEDB.1'
  end
end
