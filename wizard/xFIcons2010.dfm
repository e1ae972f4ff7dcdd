object xFrmIcons2010: TxFrmIcons2010
  Left = 0
  Top = 0
  Caption = 'xFrmIcons2010'
  ClientHeight = 120
  ClientWidth = 320
  object pngImageListWhite32: TKLXPNGImageList
    Height = 32
    Width = 32
  end
  object pngImageListBlack32: TKLXPNGImageList
    Height = 32
    Width = 32
  end
  object pngImageListClassic: TKLXPNGImageList
    Height = 32
    Width = 32
  end
  object pngImageListWhite: TKLXPNGImageList
    Height = 48
    Width = 48
  end
  object pngImageListBlack: TKLXPNGImageList
    Height = 48
    Width = 48
  end
  object pngImageListSoftwareLogos: TKLXPNGImageList
    Height = 64
    Width = 256
  end
  object ImageListMenu32: TImageList
    BkColor = clBlack
    DrawingStyle = dsTransparent
    Height = 32
    Width = 32
  end
  object iListMenu24: TImageList
    DrawingStyle = dsTransparent
    Height = 24
    Width = 24
  end
  object IListButtons: TImageList
    DrawingStyle = dsTransparent
  end
end
