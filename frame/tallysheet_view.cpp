#include "frame/tallysheet_view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <set>
#include <unordered_map>
#include <utility>

#include "automation/calendar.h"
#include "automation/error.h"
#include "frame/tallysheet_window.h"

namespace tally::frame {

namespace {

QString Q(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QRect Pixels(const Twips& place) {
  return QRect(TwipsToPixels(place.left), TwipsToPixels(place.top), TwipsToPixels(place.width),
               TwipsToPixels(place.height));
}

// Qt must never see an exception: a failing action is reported like any handler's failure.
template <class F>
void Guarded(frmTallysheet& window, F&& action) {
  try {
    action();
  } catch (const Error& error) {
    window.UserDialogs().MessageBox(error.Report(":"), Buttons::Ok, window.BoxTitle(),
                                    Icon::Exclamation);
  } catch (const std::exception& error) {
    window.UserDialogs().MessageBox(error.what(), Buttons::Ok, window.BoxTitle(),
                                    Icon::Exclamation);
  }
}

// A text box whose whole text is selected when the focus enters it.
class BoxEdit : public QLineEdit {
 public:
  BoxEdit(frmTallysheet& window, std::string name, QWidget* parent)
      : QLineEdit(parent), window_(window), name_(std::move(name)) {}

 protected:
  void focusInEvent(QFocusEvent* event) override {
    QLineEdit::focusInEvent(event);
    Guarded(window_, [&] { window_.SearchFocus(name_); });
    selectAll();
  }

 private:
  frmTallysheet& window_;
  std::string name_;
};

// Windows with a view. A window that outlives the QApplication (a plug-in's module-level
// window at process exit) gives its view up while Qt still runs.
std::set<frmTallysheet*>& WindowsWithView() {
  static std::set<frmTallysheet*> windows;
  return windows;
}

void DropViewsAtQtExit() {
  const auto windows = WindowsWithView();
  for (frmTallysheet* window : windows) window->DropView();
}

}  // namespace

class SheetWidget : public QWidget {
 public:
  explicit SheetWidget(frmTallysheet& window) : window_(window) {}
  bool detaching = false;
  bool inClose = false;

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (!detaching) {
      inClose = true;
      const bool closing = window_.ViewClosedByUser();
      inClose = false;
      // A report is being built: the window closes once it is done.
      if (!closing) return event->ignore();
    }
    event->accept();
  }

 private:
  frmTallysheet& window_;
};

namespace {

void BuildLabel(QWidget* parent, Control& model) {
  auto* label = new QLabel(Q(model.Text()), parent);
  label->move(Pixels(model.Spec().place).topLeft());
  label->adjustSize();
  label->setVisible(model.Spec().visible);
  model.SetViewSync([label, &model] {
    label->setText(Q(model.Text()));
    label->adjustSize();
  });
}

void BuildButton(QWidget* parent, frmTallysheet& window, Control& model) {
  auto* button = new QPushButton(Q(model.Text()), parent);
  button->setObjectName(Q(model.Name()));
  button->setGeometry(Pixels(model.Spec().place));
  const std::string name = model.Name();
  QObject::connect(button, &QPushButton::clicked, button, [&window, name] {
    if (name == "CmdConfirm") Guarded(window, [&] { window.Confirm(); });
    if (name == "cmdClose") Guarded(window, [&] { window.Close(); });
  });
  model.SetViewSync([button, &model] { button->setText(Q(model.Text())); });
}

// A locked box only shows what its spinner writes: a label with a text box's background,
// which also uses the box's whole width (an edit line keeps margins the year would not fit in).
void BuildLockedBox(QWidget* parent, TextBoxModel& model) {
  const ControlSpec& spec = model.Spec();
  auto* box = new QLabel(Q(model.Text()), parent);
  box->setObjectName(Q(spec.name));
  box->setGeometry(Pixels(spec.place));
  box->setAlignment((spec.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
  box->setAutoFillBackground(true);
  box->setBackgroundRole(QPalette::Base);
  if (spec.border) box->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  model.SetViewSync([box, &model] { box->setText(Q(model.Text())); });
}

void BuildTextBox(QWidget* parent, frmTallysheet& window, TextBoxModel& model) {
  if (model.Spec().locked) return BuildLockedBox(parent, model);
  auto* edit = new BoxEdit(window, model.Name(), parent);
  const ControlSpec& spec = model.Spec();
  edit->setObjectName(Q(spec.name));
  edit->setGeometry(Pixels(spec.place));
  edit->setReadOnly(spec.locked);
  edit->setFrame(spec.border);
  // A borderless box of the old toolkit used its whole width for the text.
  if (!spec.border) {
    edit->setTextMargins(0, 0, 0, 0);
    edit->setStyleSheet("QLineEdit { padding: 0px; }");
  }
  if (spec.centred) edit->setAlignment(Qt::AlignCenter);
  if (spec.maxLength > 0) edit->setMaxLength(spec.maxLength);
  edit->setText(Q(model.Text()));
  QObject::connect(edit, &QLineEdit::textEdited, edit, [&window, &model](const QString& text) {
    Guarded(window, [&] { model.Type(text.toStdString()); });
  });
  const std::string name = spec.name;
  QObject::connect(edit, &QLineEdit::returnPressed, edit,
                   [&window, name] { Guarded(window, [&] { window.SearchKeyPress(name, 13); }); });
  model.SetViewSync([edit, &model] {
    const QString text = Q(model.Text());
    if (edit->text() != text) edit->setText(text);
  });
}

void BuildSpinner(QWidget* parent, frmTallysheet& window, SpinnerModel& model) {
  auto* box = new QWidget(parent);
  box->setObjectName(Q(model.Name()));
  box->setGeometry(Pixels(model.Spec().place));
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (int step : {1, -1}) {
    auto* button = new QToolButton(box);
    button->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(button);
    QObject::connect(button, &QToolButton::clicked, button, [&window, &model, step] {
      const int32_t next = model.Value() + step;
      // The spinner stops at its ends.
      if (next < model.Spec().minimum || next > model.Spec().maximum) return;
      Guarded(window, [&] { model.SetValue(next); });
    });
  }
}

void BuildDatePicker(QWidget* parent, frmTallysheet& window, DatePickerModel& model) {
  auto* picker = new QDateEdit(parent);
  picker->setObjectName(Q(model.Name()));
  picker->setGeometry(Pixels(model.Spec().place));
  picker->setCalendarPopup(true);
  picker->setDisplayFormat("yyyy/M/d");  // the short date, as the old pickers showed it
  picker->setMinimumDate(QDate(1753, 1, 1));
  auto sync = [picker, &model] {
    const Date value = model.Value();
    const QDate date(Year(value), Month(value), Day(value));
    if (picker->date() != date) {
      QSignalBlocker block(picker);
      picker->setDate(date);
    }
  };
  sync();
  model.SetViewSync(sync);
  QObject::connect(picker, &QDateEdit::dateChanged, picker, [&window, &model](const QDate& date) {
    Guarded(window, [&] { model.SetValue(MakeDate(date.year(), date.month(), date.day())); });
  });
}

void BuildTree(QWidget* parent, frmTallysheet& window, TreeModel& model) {
  auto* tree = new QTreeWidget(parent);
  tree->setObjectName(Q(model.Name()));
  tree->setGeometry(Pixels(model.Spec().place));
  tree->setHeaderHidden(true);
  tree->setColumnCount(1);
  // What the widget shows, so each change of the model costs only what it changed.
  struct Mirror {
    size_t shown = 0;
    uint64_t clearRevision = ~uint64_t{0};
    uint64_t expansionRevision = ~uint64_t{0};
    std::unordered_map<std::string, QTreeWidgetItem*> items;
    bool syncing = false;
  };
  auto mirror = std::make_shared<Mirror>();
  const QIcon rootIcon = tree->style()->standardIcon(QStyle::SP_ComputerIcon);
  const QIcon nodeIcon = tree->style()->standardIcon(QStyle::SP_DirIcon);
  auto sync = [tree, mirror, &model, rootIcon, nodeIcon] {
    const auto& nodes = model.NodeList();
    const bool wasSyncing = std::exchange(mirror->syncing, true);
    if (mirror->clearRevision != model.ClearRevision() || nodes.size() < mirror->shown) {
      tree->clear();
      mirror->items.clear();
      mirror->shown = 0;
      mirror->clearRevision = model.ClearRevision();
      mirror->expansionRevision = ~uint64_t{0};
    }
    for (; mirror->shown < nodes.size(); ++mirror->shown) {
      const auto& node = nodes[mirror->shown];
      auto parentIt = mirror->items.find(node.parentKey);
      auto* item = parentIt == mirror->items.end() ? new QTreeWidgetItem(tree)
                                                   : new QTreeWidgetItem(parentIt->second);
      item->setText(0, Q(node.text));
      item->setData(0, Qt::UserRole, Q(node.key));
      item->setIcon(0, node.parentKey.empty() || node.image == 1 ? rootIcon : nodeIcon);
      mirror->items.emplace(node.key, item);
      if (node.expanded) item->setExpanded(true);
    }
    if (mirror->expansionRevision != model.ExpansionRevision()) {
      for (const auto& node : nodes) {
        auto* item = mirror->items[node.key];
        if (item->isExpanded() != node.expanded) item->setExpanded(node.expanded);
      }
      mirror->expansionRevision = model.ExpansionRevision();
    }
    mirror->syncing = wasSyncing;
  };
  sync();
  model.SetViewSync(sync);
  QObject::connect(tree, &QTreeWidget::itemClicked, tree, [&window](QTreeWidgetItem* item, int) {
    const std::string key = item->data(0, Qt::UserRole).toString().toStdString();
    Guarded(window, [&] { window.ClickNode(key); });
  });
  auto expansion = [mirror, &model](QTreeWidgetItem* item, bool expanded) {
    if (mirror->syncing) return;
    mirror->syncing = true;
    try {
      model.SetExpanded(item->data(0, Qt::UserRole).toString().toStdString(), expanded);
      mirror->expansionRevision = model.ExpansionRevision();
    } catch (const std::exception&) {
    }
    mirror->syncing = false;
  };
  QObject::connect(tree, &QTreeWidget::itemExpanded, tree,
                   [expansion](QTreeWidgetItem* item) { expansion(item, true); });
  QObject::connect(tree, &QTreeWidget::itemCollapsed, tree,
                   [expansion](QTreeWidgetItem* item) { expansion(item, false); });
}

void BuildList(QWidget* parent, frmTallysheet& window, ListModel& model) {
  auto* list = new QListWidget(parent);
  list->setObjectName(Q(model.Name()));
  list->setGeometry(Pixels(model.Spec().place));
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Thousands of employees arrive one AddItem at a time: appends cost one row each, and the
  // selection is looked at only when it changed.
  struct Mirror {
    uint64_t clearRevision = ~uint64_t{0};
    uint64_t selectionRevision = ~uint64_t{0};
    bool syncing = false;
  };
  auto mirror = std::make_shared<Mirror>();
  auto sync = [list, mirror, &model] {
    const bool wasSyncing = std::exchange(mirror->syncing, true);
    const auto& items = model.Items();
    if (mirror->clearRevision != model.ClearRevision() ||
        items.size() < static_cast<size_t>(list->count())) {
      list->clear();
      mirror->clearRevision = model.ClearRevision();
      mirror->selectionRevision = ~uint64_t{0};
    }
    for (size_t i = static_cast<size_t>(list->count()); i < items.size(); ++i) {
      list->addItem(Q(items[i]));
    }
    if (mirror->selectionRevision != model.SelectionRevision()) {
      QItemSelection selection;
      for (int32_t index : model.SelectedIndices()) {
        const QModelIndex at = list->model()->index(index, 0);
        selection.select(at, at);
      }
      list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
      mirror->selectionRevision = model.SelectionRevision();
    }
    if (model.HasFocus() && !list->hasFocus()) list->setFocus();
    mirror->syncing = wasSyncing;
  };
  sync();
  model.SetViewSync(sync);
  QObject::connect(list, &QListWidget::itemSelectionChanged, list, [list, mirror, &window, &model] {
    if (mirror->syncing) return;
    std::vector<int32_t> indices;
    for (const QModelIndex& index : list->selectionModel()->selectedIndexes()) {
      indices.push_back(index.row());
    }
    std::sort(indices.begin(), indices.end());
    mirror->syncing = true;
    Guarded(window, [&] { model.SetSelection(indices); });
    mirror->selectionRevision = model.SelectionRevision();
    mirror->syncing = false;
    window.ListClick();
  });
}

void BuildCombo(QWidget* parent, frmTallysheet& window, ComboBoxModel& model) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(Q(model.Name()));
  combo->setGeometry(Pixels(model.Spec().place));
  combo->setEditable(false);
  auto sync = [combo, &model] {
    QSignalBlocker block(combo);
    const auto& items = model.Items();
    bool same = combo->count() == static_cast<int>(items.size());
    for (int i = 0; same && i < combo->count(); ++i)
      same = combo->itemText(i) == Q(items[static_cast<size_t>(i)]);
    if (!same) {
      combo->clear();
      for (const auto& item : items) combo->addItem(Q(item));
    }
    combo->setCurrentIndex(model.ListIndex());
  };
  sync();
  model.SetViewSync(sync);
  QObject::connect(combo, &QComboBox::activated, combo, [&window, &model](int index) {
    Guarded(window, [&] { model.SetListIndex(index); });
  });
}

QStatusBar* BuildStatusBar(QWidget* parent, StatusBarModel& model) {
  auto* bar = new QStatusBar(parent);
  bar->setObjectName(Q(model.Name()));
  bar->setGeometry(Pixels(model.Spec().place));
  bar->setSizeGripEnabled(false);
  std::vector<QLabel*> panels;
  for (int i = 1; i <= model.PanelCount(); ++i) {
    auto* panel = new QLabel(Q(model.PanelText(i)), bar);
    panel->setObjectName(QString("Panel%1").arg(i));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bar->addWidget(panel, i == 1 ? 1 : 0);
    panels.push_back(panel);
  }
  // Panels after the first are drawn at their full width, and only while they hold a text:
  // an empty one would be a clipped stub at the edge.
  auto sync = [panels, &model] {
    for (int i = 1; i <= model.PanelCount(); ++i) {
      QLabel* panel = panels[static_cast<size_t>(i - 1)];
      panel->setText(Q(model.PanelText(i)));
      if (i > 1) panel->setVisible(!model.PanelText(i).empty());
    }
  };
  sync();
  model.SetViewSync(sync);
  return bar;
}

// The bar lives in the status bar, right of the panels, while it is visible: the status
// text and the bar never cover each other.
void BuildProgress(QWidget* parent, QStatusBar* status, ProgressModel& model) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(Q(model.Name()));
  if (status) {
    bar->setFixedWidth(parent->width() / 4);
    status->addPermanentWidget(bar);
  } else {
    bar->setGeometry(Pixels(model.Spec().place));
  }
  // Scripted runs (offscreen) have nobody to paint for.
  const bool onScreen = QGuiApplication::platformName() != "offscreen";
  auto sync = [bar, &model, onScreen] {
    bar->setRange(model.Min(), model.Max());
    bar->setValue(model.Value());
    bar->setVisible(model.Visible());
    // The window is busy with the report: let it repaint and answer its close box, but take
    // no clicks or keys that would start something else.
    if (onScreen) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  sync();
  model.SetViewSync(sync);
}

}  // namespace

TallysheetView::TallysheetView(frmTallysheet& window)
    : window_(window), widget_(new SheetWidget(window)) {
  static const bool postRoutine = (qAddPostRoutine(&DropViewsAtQtExit), true);
  (void)postRoutine;
  WindowsWithView().insert(&window);
  const WindowLayout& layout = window.Layout();
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (layout.minimiseButton) flags |= Qt::WindowMinimizeButtonHint;
  widget_->setWindowFlags(flags);
  widget_->setFont(QFont(Q(layout.fontFamily), layout.fontPoints));
  widget_->setFixedSize(TwipsToPixels(layout.widthTwips), TwipsToPixels(layout.heightTwips));
  widget_->setObjectName("frmTallysheet");
  SyncCaption();

  QStatusBar* status = nullptr;
  for (const auto& spec : layout.controls) {
    if (!window.HasControl(spec.name)) continue;
    Control& model = window.ControlByName(spec.name);
    switch (spec.kind) {
      case ControlKind::Label:
        BuildLabel(widget_, model);
        break;
      case ControlKind::Button:
        BuildButton(widget_, window, model);
        break;
      case ControlKind::TextBox:
        BuildTextBox(widget_, window, static_cast<TextBoxModel&>(model));
        break;
      case ControlKind::Spinner:
        BuildSpinner(widget_, window, static_cast<SpinnerModel&>(model));
        break;
      case ControlKind::DatePicker:
        BuildDatePicker(widget_, window, static_cast<DatePickerModel&>(model));
        break;
      case ControlKind::TreeView:
        BuildTree(widget_, window, static_cast<TreeModel&>(model));
        break;
      case ControlKind::ListBox:
        BuildList(widget_, window, static_cast<ListModel&>(model));
        break;
      case ControlKind::ComboBox:
        BuildCombo(widget_, window, static_cast<ComboBoxModel&>(model));
        break;
      case ControlKind::StatusBar:
        status = BuildStatusBar(widget_, static_cast<StatusBarModel&>(model));
        break;
      case ControlKind::ProgressBar:
        break;  // after the status bar it lives in
    }
  }
  for (const auto& spec : layout.controls) {
    if (spec.kind != ControlKind::ProgressBar || !window.HasControl(spec.name)) continue;
    BuildProgress(widget_, status, static_cast<ProgressModel&>(window.ControlByName(spec.name)));
  }
}

TallysheetView::~TallysheetView() {
  WindowsWithView().erase(&window_);
  widget_->detaching = true;
  widget_->close();
  // Deleting a widget inside one of its own events would pull the ground from under Qt.
  if (widget_->inClose || QThread::currentThread()->loopLevel() > 0) {
    widget_->deleteLater();
  } else {
    delete widget_;
  }
}

void TallysheetView::Show() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    widget_->move(area.center() - widget_->rect().center());
  }
  widget_->show();
}

void TallysheetView::BringForward() {
  widget_->showNormal();
  widget_->raise();
  widget_->activateWindow();
}

std::function<void()> TallysheetView::BusyPump() const {
  if (QGuiApplication::platformName() == "offscreen") return {};
  return [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
}

void TallysheetView::SyncCaption() {
  widget_->setWindowTitle(Q(window_.Caption()));
}

QWidget* TallysheetView::Widget() const {
  return widget_;
}

}  // namespace tally::frame
