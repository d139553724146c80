/*
 * Opens a recording in a lazily made pair of player and window and steers it; until InitFile has
 * made the pair, pausing, running and seeking do nothing.
 */
#include "strovik/CVideoPlay.h"

#include "strovik/CClipPlayer.h"
#include "strovik/VideoDialogs.h"

namespace strovik {

CVideoPlay::CVideoPlay() = default;

// The file is closed while player and window both still exist. The window goes before the engine
// because it was handed a plain pointer to it.
CVideoPlay::~CVideoPlay() {
  if (engine_) engine_->file.Close();
  window_.reset();
  engine_.reset();
}

bool CVideoPlay::EnsurePlayer() {
  if (!engine_) engine_ = std::make_unique<CClipPlayer>();
  if (!window_) {
    window_ = std::make_unique<CVideoWindowDlg>();
    window_->hide();
  }
  window_->player = engine_.get();
  engine_->window = window_.get();
  return window_ != nullptr;
}

HRESULT CVideoPlay::InitFile(unsigned char* pFile) {
  if (!pFile || !EnsurePlayer()) return S_OK;
  window_->show();
  engine_->OpenIndex(reinterpret_cast<const char*>(pFile));
  engine_->SetPos(0);
  RefitPlayer(engine_.get(), window_->width(), window_->height());
  return S_OK;
}

HRESULT CVideoPlay::ChangeFile(unsigned char*) { return S_OK; }  // does nothing by design

HRESULT CVideoPlay::Pause() {
  if (engine_ && engine_->file.HasGraph()) engine_->file.Stop();
  return S_OK;
}

HRESULT CVideoPlay::Run() {
  if (engine_ && engine_->file.HasGraph()) engine_->file.Run();
  return S_OK;
}

HRESULT CVideoPlay::SetPos(LONG Pos) {
  if (engine_) {
    // EnsurePlayer makes both, so an engine implies a window.
    window_->show();
    engine_->SetPos(Pos);
  }
  return S_OK;
}

}  // namespace strovik
