// The module lumbrel-picture.so: the settings dialog's picture (FreeType draws its texts, libpng
// writes it), which the program loads only when a command draws the dialog. Its one export hands
// out the writers.
#include "dialogs/dialog_picture.h"
#include "dialogs/font.h"

extern "C" __attribute__((visibility("default"))) const lumbrel::dialogs::PictureWriters* lumbrel_dialog_picture() {
  static const lumbrel::dialogs::PictureWriters writers{&lumbrel::dialogs::CaptionPainter, &lumbrel::dialogs::RenderFormSet,
                                                        &lumbrel::dialogs::EncodePng};
  return &writers;
}
