// The font dialog: the faces and sizes of the layer's font catalogue, the
// style choices, and a preview drawn with the layer's own renderer, so the
// preview shows exactly the glyphs the client will draw.
#pragma once

#include "fonts/fonts.h"
#include "platform/device.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QLabel;
class QListWidget;

namespace pm::qt {

class FontDialog : public QDialog {
public:
    FontDialog(const FontDialogRequest& request, QWidget* parent);

    // The catalogue offered nothing to choose from.
    bool empty() const;
    FontChoice choice() const;

private:
    void showFace(int row);
    void updatePreview();
    USHORT selection() const;

    std::vector<const CatalogueFace*> faces_;
    std::string previewText_;
    int wantedPointSize_ = 0;
    QListWidget* faceList_ = nullptr;
    QListWidget* sizeList_ = nullptr;
    QCheckBox* bold_ = nullptr;
    QCheckBox* italic_ = nullptr;
    QCheckBox* underscore_ = nullptr;
    QCheckBox* strikeout_ = nullptr;
    QCheckBox* outline_ = nullptr;
    QLabel* preview_ = nullptr;
};

}  // namespace pm::qt
