// TSKYLoginForm: asks for the user name and password of an update server.
#pragma once
#include "platform/vcl/Forms.h"

class TButton;
class TEdit;
class TImage;
class TLabel;

class TSKYLoginForm : public TForm {
  ORV_CLASS(TSKYLoginForm, TForm)

 public:
  explicit TSKYLoginForm(TComponent* AOwner);

  TImage* Banner;
  TLabel* Label1;
  TEdit* Edit1;
  TLabel* Label2;
  TEdit* Edit2;
  TButton* OKButton;
  TButton* CancelButton;
};
