#pragma once
// The drawing settings that the settings dialog fills and the drawing command reads,
// and the seam through which the drawing command shows that dialog.

#include <cstdint>

namespace lumbrel::survey {

/// One instance per loaded library; the last confirmed values stay between runs.
struct DrawingSettings {
  int32_t ColSpacing = 0;
  int32_t RowSpacing = 0;
  int32_t LabelOffsetX = 0;
  int32_t LabelOffsetY = 0;
  double LabelSize = 0;
  /// True unless the latest showing of the dialog ended with its OK button.
  bool Cancelled = true;
};

/// Shows the settings dialog modally: returns only when the dialog has been hidden (confirmed)
/// or unloaded (cancelled or closed), with the DrawingSettings it is bound to filled.
class ModalDialog {
 public:
  virtual ~ModalDialog() = default;
  virtual void ShowModal() = 0;
};

}  // namespace lumbrel::survey
