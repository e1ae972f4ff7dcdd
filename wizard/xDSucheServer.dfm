object DlgSucheServer: TDlgSucheServer
  Left = 0
  Top = 0
  BorderStyle = bsDialog
  Caption = 'Server suchen'
  ClientHeight = 502
  ClientWidth = 637
  Color = clBtnFace
  Position = poScreenCenter
  OnCreate = FormCreate
  OnShow = FormShow
  object nenum: TKLXSysNetworkEnumerator
    DisplayControl = nettv
    AutoRetrieve = False
    Threaded = True
    OnEnumStart = nenumEnumStart
    OnEnumEnd = nenumEnumEnd
    OnEnumItem = nenumEnumItem
  end
  object panNavBar: TKLXPanelFill
    Left = 0
    Top = 0
    Width = 637
    Height = 45
    Align = alTop
    Color = clWhite
    object btnRefresh: TKLXSpeedButton
      Left = 0
      Top = 0
      Width = 156
      Height = 45
      Align = alLeft
      Caption = 'Aktualisieren'
      ButtonStyle = ubsOfficeTransp
      ImageList = xFrmIcons2010.pngImageListClassic
      ImageIndex = 3
      OnClick = btnRefreshClick
    end
    object labProgVersion: TLabel
      Left = 560
      Top = 0
      Width = 77
      Height = 45
      Align = alRight
      Alignment = taRightJustify
      AutoSize = False
      Layout = tlCenter
      Caption = '-'
    end
  end
  object panAppBar: TKLXPanelFill
    Left = 0
    Top = 457
    Width = 637
    Height = 45
    Align = alBottom
    object btnAbbruch: TKLXSpeedButton
      Left = 355
      Top = 0
      Width = 156
      Height = 45
      Align = alRight
      Caption = 'Abbruch'
      Hint = 'Zurück'
      ShowHint = True
      ButtonStyle = ubsDelphiFlat
      ThemeMode = ttmNone
      ImageList = xFrmIcons2010.pngImageListClassic
      ImageIndex = 2
      OnClick = btnAbbruchClick
    end
    object btnOK: TKLXSpeedButton
      Left = 511
      Top = 0
      Width = 126
      Height = 45
      Align = alRight
      Caption = 'OK'
      Hint = 'Geräte übernehmen'
      ShowHint = True
      ButtonStyle = ubsDelphiFlat
      ThemeMode = ttmNone
      ImageList = xFrmIcons2010.pngImageListClassic
      ImageIndex = 1
      OnClick = btnOKClick
    end
  end
  object KLXPageControl1: TKLXPageControl
    Left = 0
    Top = 45
    Width = 637
    Height = 412
    Align = alClient
    ShowTabs = True
    Options = [toNoTabIfEmpty, toShowBorder, toShowFocusRect, toShowAccelChar]
    ActivePage = tsAnzeige
    object tsAnzeige: TKLXTabSheet
      Caption = 'Anzeige'
      object labInfoAnzeige: TLabel
        Left = 0
        Top = 370
        Width = 637
        Height = 17
        Align = alBottom
        AutoSize = False
        Caption = '-'
      end
      object panServer: TPanel
        Left = 297
        Top = 0
        Width = 336
        Height = 370
        Align = alRight
        BevelOuter = bvNone
        object panServerKopf: TPanel
          Left = 0
          Top = 0
          Width = 336
          Height = 24
          Align = alTop
          Alignment = taLeftJustify
          Caption = 'Server:'
          object labSelectedServer: TLabel
            Left = 60
            Top = 4
            Width = 270
            Height = 17
            AutoSize = False
            Caption = '-'
          end
        end
        object listboxServernamen: TListBox
          Left = 0
          Top = 24
          Width = 336
          Height = 346
          Align = alClient
          OnClick = listboxServernamenClick
          OnDblClick = listboxServernamenDblClick
        end
      end
      object Splitter1: TSplitter
        Left = 293
        Top = 0
        Width = 4
        Height = 370
        Align = alRight
      end
      object panNetzwerk: TPanel
        Left = 0
        Top = 0
        Width = 293
        Height = 370
        Align = alClient
        BevelOuter = bvNone
        object panNetzwerkKopf: TPanel
          Left = 0
          Top = 0
          Width = 293
          Height = 24
          Align = alTop
          Alignment = taLeftJustify
          Caption = 'Netzwerk-Elemente:'
        end
        object nettv: TKLXSysNetTreeView
          Left = 0
          Top = 24
          Width = 293
          Height = 346
          Align = alClient
          ShowHint = True
          Indent = 19
          OnChange = nettvChange
        end
      end
    end
    object tsOptionen: TKLXTabSheet
      Caption = 'Optionen'
      object checkbox: TCheckBox
        Left = 16
        Top = 16
        Width = 300
        Height = 17
        Caption = 'Suche im Hintergrund'
        OnClick = checkboxClick
      end
      object chkShow: TCheckBox
        Left = 16
        Top = 40
        Width = 300
        Height = 17
        Caption = 'Stammverzeichnis anzeigen'
        OnClick = chkShowClick
      end
      object rd: TRadioGroup
        Left = 16
        Top = 72
        Width = 300
        Height = 110
        Caption = 'Such-Bereich'
        Items.Strings = (
          'Global'
          'Im Kontext'
          'Verbunden'
          'Gespeichert')
        ItemIndex = 0
        OnClick = rdClick
      end
    end
  end
end
