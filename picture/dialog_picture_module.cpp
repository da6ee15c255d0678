// The module lumbrel-picture.so: the settings dialog's picture (FreeType draws its texts, libpng
// writes it), which the program loads only when a command draws the dialog. Its one export hands
// out the writers.
#include "picture/dialog_picture.h"
#include "picture/font.h"

extern "C" __attribute__((visibility("default"))) const lumbrel::picture::PictureWriters* lumbrel_dialog_picture() {
  static const lumbrel::picture::PictureWriters writers{&lumbrel::picture::CaptionPainter,
                                                        &lumbrel::picture::RenderFormSet, &lumbrel::picture::EncodePng};
  return &writers;
}
