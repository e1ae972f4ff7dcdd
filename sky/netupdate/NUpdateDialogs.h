// The updater's own windows: the download progress window, the built-in
// what's-new and licence dialogs, and the host that puts the updater's
// questions, messages and login to the user through the application's
// message boxes and these forms.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Forms.h"
#include "sky/netupdate/NUpdate.h"

class TLabel;
class TProgressBar;

class TProgressForm : public TForm {
  ORV_CLASS(TProgressForm, TForm)

 public:
  explicit TProgressForm(TComponent* AOwner);
  TProgressBar* ProgressBar;
  TLabel* FileLabel;
};

// Shows the built-in what's-new (Licence false) or licence dialog modally.
// Texts: caption, OK, then cancel (what's new) or accept and not accept
// (licence). True when the user confirmed the what's-new text with OK or
// chose to accept the licence.
bool ShowNetUpdateTextPage(bool Licence, const std::vector<String>& Texts, const std::string& Content, bool Rtf);

// The host the update wizard installs when the application has none.
class TNetUpdateDialogHost : public orv::detail::TNetUpdateHost {
 public:
  TNetUpdateDialogHost();
  ~TNetUpdateDialogHost() override;
  bool Confirm(const String& text) override;
  void Inform(const String& text) override;
  void ShowError(const String& text) override;
  bool PromptLogin(const String& caption, String& userName, String& password) override;
  bool ShowTextPage(bool licence, const std::vector<String>& texts, const std::string& content, bool rtf) override;
  void ShowHtmlPage(const String& url) override;
  void ShowProgress(bool visible) override;
  void UpdateProgress(const String& caption, const String& label, int pos, int size) override;
  void ProcessMessages() override;
  void TerminateApplication() override;
  // The progress window while it exists.
  TProgressForm* GetProgressForm() const { return FProgress.get(); }

 private:
  std::unique_ptr<TProgressForm> FProgress;
};
