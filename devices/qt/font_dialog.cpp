/*
 * Builds the dialog for choosing a font and turns its widgets back into a FontChoice. The
 * constructor filters the catalogue, creates and connects the widgets, then selects a face, which
 * makes showFace fill the size list and updatePreview draw the sample. From then on a new face
 * goes through showFace, while a new size or style goes straight to updatePreview. The lists and
 * check boxes hold the choice; the wanted point size is kept beside them, so that it outlasts a
 * change of face.
 */
#include "devices/qt/font_dialog.h"

#include "devices/qt/codepage.h"
#include "devices/qt/surface_image.h"
#include "fonts/fonts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace pm::qt {
namespace {

constexpr int kPreviewMargin = 8;
constexpr int kPreviewMinWidth = 320;
constexpr int kPreviewMaxWidth = 640;
constexpr const char* kDefaultPreview = "abcdABCD 0123";

}  // namespace

FontDialog::FontDialog(const FontDialogRequest& request, QWidget* parent)
    : QDialog(parent), previewText_(request.previewText.empty() ? kDefaultPreview : request.previewText),
      wantedPointSize_(request.initial.pointSize)
{
    setWindowTitle(tr("Font"));
    for (const CatalogueFace& face : fontCatalogue()) {
        // When both restrictions are asked for, a face must meet both. Row i of the face list is
        // faces_[i], and the pointers lead into the catalogue, so its entries must stay put while
        // the dialog lives.
        if ((!request.fixedWidthOnly || face.fixedPitch) && (!request.bitmapOnly || !face.outline))
            faces_.push_back(&face);
    }

    faceList_ = new QListWidget;
    sizeList_ = new QListWidget;
    int initialRow = 0;
    for (std::size_t i = 0; i < faces_.size(); ++i) {
        faceList_->addItem(fromProgramText(faces_[i]->faceName));
        if (faces_[i]->faceName == request.initial.faceName)
            initialRow = static_cast<int>(i);
    }

    bold_ = new QCheckBox(tr("Bold"));
    italic_ = new QCheckBox(tr("Italic"));
    underscore_ = new QCheckBox(tr("Underscore"));
    strikeout_ = new QCheckBox(tr("Strikeout"));
    outline_ = new QCheckBox(tr("Outline"));
    const USHORT initial = request.initial.selection;
    // Ticked before toggled is connected below, because updatePreview would otherwise run while
    // preview_ is still null.
    bold_->setChecked(initial & FATTR_SEL_BOLD);
    italic_->setChecked(initial & FATTR_SEL_ITALIC);
    underscore_->setChecked(initial & FATTR_SEL_UNDERSCORE);
    strikeout_->setChecked(initial & FATTR_SEL_STRIKEOUT);
    outline_->setChecked(initial & FATTR_SEL_OUTLINE);

    auto* styles = new QGroupBox(tr("Style"));
    auto* styleLayout = new QVBoxLayout(styles);
    for (QCheckBox* box : {bold_, italic_, underscore_, strikeout_, outline_}) {
        styleLayout->addWidget(box);
        connect(box, &QCheckBox::toggled, this, [this] { updatePreview(); });
    }
    styleLayout->addStretch();

    preview_ = new QLabel;
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setFrameShape(QFrame::StyledPanel);
    preview_->setMinimumHeight(64);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Each label names the control under it, for a screen reader.
    auto* nameLabel = new QLabel(tr("Name"));
    auto* sizeLabel = new QLabel(tr("Size"));
    auto* sampleLabel = new QLabel(tr("Sample"));
    nameLabel->setBuddy(faceList_);
    sizeLabel->setBuddy(sizeList_);
    sampleLabel->setBuddy(preview_);
    faceList_->setAccessibleName(nameLabel->text());
    sizeList_->setAccessibleName(sizeLabel->text());
    preview_->setAccessibleName(sampleLabel->text());

    auto* grid = new QGridLayout(this);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(sizeLabel, 0, 1);
    grid->addWidget(faceList_, 1, 0);
    grid->addWidget(sizeList_, 1, 1);
    grid->addWidget(styles, 1, 2);
    grid->addWidget(sampleLabel, 2, 0);
    grid->addWidget(preview_, 3, 0, 1, 3);
    grid->addWidget(buttons, 4, 0, 1, 3);

    connect(faceList_, &QListWidget::currentRowChanged, this, [this](int row) { showFace(row); });
    connect(sizeList_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            wantedPointSize_ = sizeList_->item(row)->data(Qt::UserRole).toInt();
        updatePreview();
    });
    // Comes after the connections, since this selection is what fills the size list and draws the
    // first preview.
    if (!faces_.empty())
        faceList_->setCurrentRow(initialRow);
}

bool FontDialog::empty() const { return faces_.empty(); }

// Lists the face's sizes and keeps the size chosen so far, or its nearest.
void FontDialog::showFace(int row)
{
    if (row < 0 || row >= static_cast<int>(faces_.size()))
        return;
    const CatalogueFace& face = *faces_[static_cast<std::size_t>(row)];
    const int wanted = wantedPointSize_;
    // Silences the row change made below, which would store the nearest size as the wanted one.
    // With 12 wanted, a face offering only 10 and 14 selects 10, yet wantedPointSize_ stays 12 and
    // the next face that has 12 gets it back.
    QSignalBlocker blocker(sizeList_);
    sizeList_->clear();
    int nearestRow = 0;
    for (std::size_t i = 0; i < face.pointSizes.size(); ++i) {
        auto* item = new QListWidgetItem(QString::number(face.pointSizes[i]));
        item->setData(Qt::UserRole, face.pointSizes[i]);
        sizeList_->addItem(item);
        // Only a strictly nearer size replaces the row, so a tie goes to the one listed first.
        if (std::abs(face.pointSizes[i] - wanted) < std::abs(face.pointSizes[static_cast<std::size_t>(nearestRow)] - wanted))
            nearestRow = static_cast<int>(i);
    }
    if (!face.pointSizes.empty())
        sizeList_->setCurrentRow(nearestRow);
    // The tick itself stays, so bold returns with the next face that has it; selection() leaves it
    // out meanwhile.
    bold_->setEnabled(face.hasBold);
    // Called directly because the blocked list does not report its new row.
    updatePreview();
}

USHORT FontDialog::selection() const
{
    USHORT flags = 0;
    if (bold_->isChecked() && bold_->isEnabled())
        flags |= FATTR_SEL_BOLD;
    if (italic_->isChecked())
        flags |= FATTR_SEL_ITALIC;
    if (underscore_->isChecked())
        flags |= FATTR_SEL_UNDERSCORE;
    if (strikeout_->isChecked())
        flags |= FATTR_SEL_STRIKEOUT;
    if (outline_->isChecked())
        flags |= FATTR_SEL_OUTLINE;
    return flags;
}

FontChoice FontDialog::choice() const
{
    // Without a current row the name or the size keeps what FontChoice starts with, which
    // updatePreview checks before it draws.
    FontChoice chosen;
    int row = faceList_->currentRow();
    if (row >= 0 && row < static_cast<int>(faces_.size()))
        chosen.faceName = faces_[static_cast<std::size_t>(row)]->faceName;
    if (QListWidgetItem* size = sizeList_->currentItem())
        chosen.pointSize = size->data(Qt::UserRole).toInt();
    chosen.selection = selection();
    return chosen;
}

// Draws the preview text into a surface of its own with the font the
// choice resolves to, black on white as the client draws.
void FontDialog::updatePreview()
{
    FontChoice chosen = choice();
    if (chosen.faceName.empty() || chosen.pointSize <= 0) {
        preview_->clear();
        return;
    }
    const Font& font = resolveFont(FontName{chosen.pointSize, chosen.faceName, chosen.selection});
    const FONTMETRICS& metrics = font.metrics();
    const int count = static_cast<int>(previewText_.size());
    const int lineHeight = std::max<LONG>(1, metrics.lMaxBaselineExt);

    Surface surface;
    // Allows the widest advance for each byte, then keeps within the limits: 13 bytes at 10 pixels
    // need 146 and get 320; at 60 they need 796 and get 640, the edge of the clip rectangle.
    surface.width = std::clamp<int>(count * std::max<LONG>(1, metrics.lMaxCharInc) + 2 * kPreviewMargin,
                                    kPreviewMinWidth, kPreviewMaxWidth);
    surface.height = lineHeight + 2 * kPreviewMargin;
    surface.pixels.assign(static_cast<std::size_t>(surface.width) * surface.height, 0xFFFFFFu);
    const RECTL clip{0, 0, surface.width, surface.height};
    // With a line height of 20 and a descender of 4 the baseline is row 24 of 36, which leaves 4
    // rows above the bottom margin.
    const int baselineRow = kPreviewMargin + lineHeight - metrics.lMaxDescender;
    font.drawText(surface, kPreviewMargin, baselineRow, reinterpret_cast<const unsigned char*>(previewText_.data()),
                  count, 0x000000u, clip, chosen.selection);
    preview_->setPixmap(QPixmap::fromImage(imageOfSurface(surface)));
}

}  // namespace pm::qt
