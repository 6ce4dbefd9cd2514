// The Curves dialog's photographers' tools: picking from the picture, the
// eyedroppers, Auto, the presets and the other channels' curves, their row
// of the strip (the form places the strip and calls for the row) and what
// each does, forwarded to the editing session as the rest of the dialog is.
#include "ui/VelkCurvesDlg.h"

#include "io/CurveFile.h"
#include "tool/CurvePresets.h"
#include "ui/CurvesDialogHost.h"
#include "ui/FailureBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QToolButton>

namespace velk {

namespace {

// What an item of the presets box stands for (its data under PresetRole).
constexpr int PresetRole = Qt::UserRole;
// The data string of an item is tagged with where its curves come from: a prefix followed by the
// preset's name or file path, or the bare word for the last correction. PresetChosen takes the tag
// off again, so both sides must use these same constants.
const QString BuiltInPrefix = QStringLiteral("builtin:");
const QString LastCorrectionItem = QStringLiteral("last");
const QString UserPrefix = QStringLiteral("file:");

// A name that makes one file in the folder: not empty, no folder in it, no
// hidden file.
bool UsablePresetName(const QString& Name)
{
    // The check runs on the bare name, before ".json" is added. Refusing a leading dot also rules
    // out ".." and refusing both slashes holds on every platform. Dots further in are allowed, so
    // "warm.v2" passes.
    return !Name.isEmpty() && !Name.contains(QLatin1Char('/')) && !Name.contains(QLatin1Char('\\')) &&
           !Name.startsWith(QLatin1Char('.'));
}

// 16 x 16: a dropper over a swatch of Shade, framed in black.
QPixmap EyedropperGlyph(QColor Shade)
{
    // A new QImage holds undefined pixels, so the transparent fill has to come before any drawing.
    QImage Glyph(16, 16, QImage::Format_ARGB32);
    Glyph.fill(Qt::transparent);
    QPainter Painter(&Glyph);
    Painter.setPen(Qt::black);
    Painter.setBrush(Shade);
    // With a one pixel pen the outline reaches one past the given size: this covers columns 1 to 8
    // and rows 8 to 15, ending exactly on the glyph's last row.
    Painter.drawRect(1, 8, 7, 7);
    Painter.setBrush(Qt::black);
    Painter.drawPolygon(QPolygon({QPoint(9, 2), QPoint(13, 6), QPoint(11, 8), QPoint(7, 4)}));
    Painter.drawLine(9, 6, 5, 10);
    // The painter has to let go of the image before the image is turned into a pixmap.
    Painter.end();
    return QPixmap::fromImage(Glyph);
}

} // namespace

// The third row of the strip: the eyedroppers and Auto, the presets, the
// other channels' curves and the level picked from the picture.
void TfrmVelkCurves::CreatePhotoToolsRow(QGridLayout* Grid)
{
    auto* Row = new QHBoxLayout;
    // Each control's name, the tip it shows and the name assistive technology reads.
    const auto Describe = [](auto* Control, const QString& Name, const QString& Caption, const QString& Hint) {
        // The control comes back with its own type, so each call can build, describe and assign to
        // the typed member in one expression.
        Control->setObjectName(Name);
        Control->setToolTip(Hint);
        Control->setAccessibleName(Caption);
        return Control;
    };
    const auto Eyedropper = [this, Describe](const QString& Name, QColor Shade, const QString& Caption,
                                             const QString& Hint) {
        auto* Button = Describe(new QToolButton(pnlBottomStrip), Name, Caption, Hint);
        // Checkable, so the button stays down after the click and EyedropperDown can read the
        // choice when the picture is clicked later.
        Button->setCheckable(true);
        Button->setAutoRaise(true);
        Button->setFocusPolicy(Qt::StrongFocus);
        const QPixmap Glyph = EyedropperGlyph(Shade);
        Button->setIcon(QIcon(Glyph));
        Button->setIconSize(Glyph.size());
        return Button;
    };
    tlbtnBlackPoint = Eyedropper(QStringLiteral("tlbtnBlackPoint"), Qt::black, QStringLiteral("Black point"),
                                 QStringLiteral("Black point: click the picture where it should be black"));
    tlbtnGreyPoint = Eyedropper(QStringLiteral("tlbtnGreyPoint"), QColor(128, 128, 128), QStringLiteral("Grey point"),
                                QStringLiteral("Grey point: click the picture where it should be neutral grey"));
    tlbtnWhitePoint = Eyedropper(QStringLiteral("tlbtnWhitePoint"), Qt::white, QStringLiteral("White point"),
                                 QStringLiteral("White point: click the picture where it should be white"));
    btnAuto = Describe(new QPushButton(QStringLiteral("Auto"), pnlBottomStrip), QStringLiteral("btnAuto"),
                       QStringLiteral("Auto"),
                       QStringLiteral("Stretch each colour channel over the levels the picture uses"));
    cmbbxPresets = Describe(new QComboBox(pnlBottomStrip), QStringLiteral("cmbbxPresets"), QStringLiteral("Presets"),
                            QStringLiteral("Curves to start from: built-in, the last correction, your own"));
    cmbbxPresets->setEditable(false);
    // Shown whenever the current index is -1, which is how the box says that the curves are no
    // listed preset.
    cmbbxPresets->setPlaceholderText(QStringLiteral("Presets"));
    cmbbxPresets->setMinimumContentsLength(14);
    btnSavePreset = Describe(new QPushButton(QStringLiteral("Save as preset..."), pnlBottomStrip),
                             QStringLiteral("btnSavePreset"), QStringLiteral("Save as preset"),
                             QStringLiteral("Keep the curves as a preset of your own"));
    chkbxShowAllChannels = Describe(new QCheckBox(QStringLiteral("Show all channels"), pnlBottomStrip),
                                    QStringLiteral("chkbxShowAllChannels"), QStringLiteral("Show all channels"),
                                    QStringLiteral("Draw the other channels' curves behind this one"));
    chkbxShowAllChannels->setChecked(false);
    lblPicked = new QLabel(pnlBottomStrip);
    lblPicked->setObjectName(QStringLiteral("lblPicked"));
    // The width of the longest text is reserved at once, so the row does not shift as the label
    // changes between empty, one digit and three.
    lblPicked->setMinimumWidth(lblPicked->fontMetrics().horizontalAdvance(QStringLiteral("Picked: 255")) + 4);
    lblPicked->setToolTip(QStringLiteral("The level under the pointer on the picture; Ctrl+click adds a point "
                                         "there, Ctrl+Shift+click one on each of Red, Green and Blue"));
    for (QWidget* Control : std::initializer_list<QWidget*>{tlbtnBlackPoint, tlbtnGreyPoint, tlbtnWhitePoint, btnAuto,
                                                            cmbbxPresets, btnSavePreset, chkbxShowAllChannels})
        Control->setCursor(Qt::PointingHandCursor);
    Row->addWidget(tlbtnBlackPoint);
    Row->addWidget(tlbtnGreyPoint);
    Row->addWidget(tlbtnWhitePoint);
    Row->addWidget(btnAuto);
    Row->addSpacing(8);
    Row->addWidget(cmbbxPresets, 1);
    Row->addWidget(btnSavePreset);
    // Grid rows count from zero, so this is the third row and the layout below takes the fourth.
    // Adding a layout hands it to the grid, while the controls belong to pnlBottomStrip.
    Grid->addLayout(Row, 2, 0);

    auto* Second = new QHBoxLayout;
    Second->addWidget(chkbxShowAllChannels);
    Second->addStretch(1);
    Second->addWidget(lblPicked);
    Grid->addLayout(Second, 3, 0);
}

// Runs after CreatePhotoToolsRow, since it connects the controls made there. The two questions to
// the user are kept as callable members, so btnSavePresetClick asks through them and knows nothing
// of the message boxes behind them.
void TfrmVelkCurves::ConnectPhotoTools()
{
    AskPresetName = [](QWidget* Parent) {
        // Cancelling gives an empty string, and trimming makes a name of blanks empty too, so the
        // caller treats both as no answer.
        return QInputDialog::getText(Parent, QStringLiteral("Save as Preset"), QStringLiteral("Preset name:"))
            .trimmed();
    };
    ConfirmReplacePreset = [](QWidget* Parent, const QString& Name) {
        return QMessageBox::question(Parent, QStringLiteral("Save as Preset"),
                                     QStringLiteral("A preset named \"%1\" exists already. Replace it?").arg(Name)) ==
               QMessageBox::Yes;
    };
    // At most one eyedropper is down; a second one lets the first go.
    for (QToolButton* Button : {tlbtnBlackPoint, tlbtnGreyPoint, tlbtnWhitePoint})
        connect(Button, &QToolButton::toggled, this, [this, Button](bool Down) {
            // Letting the others go below fires this handler again for each one that was down, and
            // that call ends here. Clicking the button that is down also ends here and leaves no
            // eyedropper chosen, which an exclusive button group would not allow.
            if (!Down)
                return;
            for (QToolButton* Other : {tlbtnBlackPoint, tlbtnGreyPoint, tlbtnWhitePoint})
                if (Other != Button)
                    Other->setChecked(false);
        });
    connect(btnAuto, &QPushButton::clicked, this, [this] { btnAutoClick(); });
    // The activated signal comes only from a choice by the user, also when the same item is chosen
    // again. Setting the index from code does not load a preset.
    connect(cmbbxPresets, &QComboBox::activated, this, [this](int Index) { PresetChosen(Index); });
    // The box names the preset the curves are, until another edit or an undo
    // makes them something else: then it shows its caption again.
    connect(this, &TfrmVelkCurves::CurvesChanged, this, [this] {
        // PresetChosen holds this flag while it applies a preset, so the change caused by the
        // preset itself does not wipe the name just chosen.
        if (TakingPreset)
            return;
        const QSignalBlocker Blocker(cmbbxPresets);
        cmbbxPresets->setCurrentIndex(-1);
    });
    connect(btnSavePreset, &QPushButton::clicked, this, [this] { btnSavePresetClick(); });
    connect(chkbxShowAllChannels, &QCheckBox::toggled, this, [this](bool On) {
        if (!Session.CurvesTool)
            return;
        // The flag is kept on the tool, and only the graph is asked to be drawn again, as no curve
        // has changed.
        Session.CurvesTool->ShowAllChannels = On;
        Guarded(this, [this] { RenderTool(rfGraph); });
    });
}

// ------------------------------------------------------------ the picture

TColor32 TfrmVelkCurves::DocumentPixel(int X, int Y, bool& OnPicture) const
{
    // There may be no host, or a host without a document; both count as off the picture. The pixel
    // returned then is 0, which a real pixel may also be, so callers must test OnPicture and not
    // the value. In a picture 100 wide, X runs from 0 to 99.
    TCurvesDialogHost* Window = Host();
    const TBitmap32* Document = Window ? Window->CurvesDocument() : nullptr;
    OnPicture = Document && X >= 0 && Y >= 0 && X < Document->Width() && Y < Document->Height();
    return OnPicture ? Document->Pixel(X, Y) : 0;
}

void TfrmVelkCurves::PicturePointerMove(int X, int Y)
{
    if (!Session.CurvesTool)
        return;
    bool OnPicture = false;
    const TColor32 Pixel = DocumentPixel(X, Y, OnPicture);
    // A pointer still moving but outside the picture's pixels is handled as having left, so no old
    // level stays marked.
    if (!OnPicture) {
        PicturePointerLeave();
        return;
    }
    Guarded(this, [&] { ApplyStep(Session.HoverPixel(Pixel)); });
    // Comes after the step, because the label reads the level that is marked on the tool by then.
    ShowPickedLevel();
}

void TfrmVelkCurves::PicturePointerLeave()
{
    Guarded(this, [&] { ApplyStep(Session.LeavePicture()); });
    ShowPickedLevel();
}

void TfrmVelkCurves::ShowPickedLevel()
{
    // Without a tool the level is -1, which clears the label just as an unmarked level does. Level
    // 0 is a real level and shows as "Picked: 0".
    const int Level = Session.CurvesTool ? Session.CurvesTool->MarkedLevel : -1;
    if (Level < 0)
        lblPicked->clear();
    else
        lblPicked->setText(QString::asprintf("Picked: %d", Level));
}

QToolButton* TfrmVelkCurves::EyedropperDown() const
{
    // The toggled handlers keep at most one button down, so the first one found is the only one.
    // Null means that a plain click on the picture has no eyedropper to apply.
    for (QToolButton* Button : {tlbtnBlackPoint, tlbtnGreyPoint, tlbtnWhitePoint})
        if (Button->isChecked())
            return Button;
    return nullptr;
}

// Ctrl outranks the eyedroppers: with one down, Ctrl+click still adds a point. Shift alone changes
// nothing. The eyedropper stays down after its click, so the user can click again to choose a
// better spot.
void TfrmVelkCurves::PicturePointerDown(int X, int Y, Qt::KeyboardModifiers Modifiers)
{
    if (!Session.CurvesTool)
        return;
    bool OnPicture = false;
    const TColor32 Pixel = DocumentPixel(X, Y, OnPicture);
    if (!OnPicture)
        return;
    const bool Ctrl = Modifiers & Qt::ControlModifier;
    const bool Shift = Modifiers & Qt::ShiftModifier;
    QToolButton* Eyedropper = EyedropperDown();
    if (!Ctrl && !Eyedropper)
        return;
    Guarded(this, [&] {
        // The pair is tested before Ctrl alone, which would otherwise match first and add a single
        // point.
        if (Ctrl && Shift)
            ApplyStep(Session.AddColourPointsAtPixel(Pixel));
        else if (Ctrl)
            ApplyStep(Session.AddPointAtPixel(Pixel));
        else
            ApplyStep(Session.ApplyEyedropper(Eyedropper == tlbtnBlackPoint  ? TEyedropper::Black
                                              : Eyedropper == tlbtnGreyPoint ? TEyedropper::Grey
                                                                             : TEyedropper::White,
                                              Pixel));
    });
}

void TfrmVelkCurves::btnAutoClick()
{
    Guarded(this, [&] { ApplyStep(Session.AutoCurves()); });
}

// ------------------------------------------------------------ presets

QString TfrmVelkCurves::PresetFolder()
{
    // Only the path is worked out here. The folder may not exist until btnSavePresetClick makes
    // it, and ListPresets then simply finds no files.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/presets");
}

// Rebuilds the whole box: built-in presets, the last correction, then the user's files in order of
// name. Signals are blocked meanwhile, and the box ends with nothing chosen, so a caller that
// wants a name shown must set it afterwards.
void TfrmVelkCurves::ListPresets()
{
    const QSignalBlocker Blocker(cmbbxPresets);
    cmbbxPresets->clear();
    for (const TCurvePreset& Preset : BuiltInCurvePresets()) {
        const QString Name = QString::fromStdString(Preset.Name);
        cmbbxPresets->addItem(Name, BuiltInPrefix + Name);
    }
    cmbbxPresets->insertSeparator(cmbbxPresets->count());
    cmbbxPresets->addItem(QStringLiteral("Last correction"), LastCorrectionItem);
    // The item just added is the last one, hence count - 1. Whether it can be chosen is fixed when
    // the list is built, so a change of HasLastCorrection shows only after the next call.
    if (auto* Model = qobject_cast<QStandardItemModel*>(cmbbxPresets->model()))
        Model->item(cmbbxPresets->count() - 1)->setEnabled(HasLastCorrection);
    const QFileInfoList Files =
        QDir(PresetFolder()).entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::Readable, QDir::Name);
    if (!Files.isEmpty())
        cmbbxPresets->insertSeparator(cmbbxPresets->count());
    // Only the last suffix is cut: "warm.v2.json" is listed as "warm.v2", the name it was saved
    // under.
    for (const QFileInfo& File : Files)
        cmbbxPresets->addItem(File.completeBaseName(), UserPrefix + File.absoluteFilePath());
    cmbbxPresets->setCurrentIndex(-1);
}

void TfrmVelkCurves::PresetChosen(int Index)
{
    // Separators and an index out of range carry no data, so they give an empty string and are
    // turned away below.
    const QString Item = cmbbxPresets->itemData(Index, PresetRole).toString();
    const QString Name = cmbbxPresets->itemText(Index);
    if (!Session.CurvesTool || Item.isEmpty())
        return;
    // Raised before the first step and lowered before a failure is shown, so that only changes
    // made by the preset itself are exempt from clearing the box.
    TakingPreset = true;
    const std::optional<QString> Failure = FailureOf([&] {
        if (Item.startsWith(BuiltInPrefix)) {
            if (const TCurvePreset* Preset = FindBuiltInCurvePreset(Item.mid(BuiltInPrefix.size()).toStdString()))
                ApplyStep(Session.TakeCurveSet(Preset->Curves, Preset->Name));
        } else if (Item == LastCorrectionItem) {
            // Tested again here, since the item's enabled state dates from when the list was
            // built.
            if (HasLastCorrection)
                ApplyStep(Session.TakeCurveSet(LastCorrection, "Last correction"));
        } else if (Item.startsWith(UserPrefix)) {
            // The file is read before the session is called, so one that was removed or damaged
            // since the listing fails with the curves untouched.
            ApplyStep(Session.TakeCurveSet(ReadCurveFile(Item.mid(UserPrefix.size())), Name.toStdString()));
        }
    });
    TakingPreset = false;
    if (Failure) {
        // Nothing was taken: the box does not claim it was.
        {
            const QSignalBlocker Blocker(cmbbxPresets);
            cmbbxPresets->setCurrentIndex(-1);
        }
        ShowFailure(this, *Failure);
    }
}

// Nothing is written until the name is given, usable and, where it is taken, confirmed. Leaving at
// any of these questions changes neither the files nor the list.
void TfrmVelkCurves::btnSavePresetClick()
{
    if (!Session.CurvesTool)
        return;
    const QString Name = AskPresetName(this);
    if (Name.isEmpty())
        return;
    if (!UsablePresetName(Name)) {
        ShowFailure(this, QStringLiteral("\"%1\" cannot name a preset: it makes no file name of its own.").arg(Name));
        return;
    }
    const QString Folder = PresetFolder();
    // Qt takes a forward slash on every platform. The name "Soft" becomes "Soft.json" in the
    // folder.
    const QString File = Folder + QLatin1Char('/') + Name + QStringLiteral(".json");
    if (QFileInfo::exists(File) && !ConfirmReplacePreset(this, Name))
        return;
    // mkpath also succeeds when the folder is there already, so false means that it really could
    // not be made.
    if (!QDir().mkpath(Folder)) {
        ShowFailure(this, QStringLiteral("The folder \"%1\" for presets cannot be made.").arg(Folder));
        return;
    }
    Guarded(this, [&] { WriteCurveFile(Session.CurvesTool->Curves, File); });
    // Listing again brings a new file into the box at its place by name, and puts the box back to
    // its caption.
    ListPresets();
}

} // namespace velk
