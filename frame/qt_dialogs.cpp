/*
 * Puts the frame's message and input boxes on screen through Qt, or answers them at once when
 * nobody is there to ask. Both classes implement Dialogs, so the calling code is the same in
 * either case. The Qt versions block in a modal loop, during which other events of the application
 * are still delivered.
 */
#include "frame/qt_dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <iostream>

namespace tally::frame {

namespace {

QMessageBox::Icon ToQt(Icon icon) {
  // There is no default label, so compilers can warn when Icon gains a value that is not mapped
  // here.
  switch (icon) {
    case Icon::Information:
      return QMessageBox::Information;
    case Icon::Question:
      return QMessageBox::Question;
    case Icon::Exclamation:
      return QMessageBox::Warning;
    case Icon::Critical:
      return QMessageBox::Critical;
    case Icon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

QString Q(const std::string& text) {
  // The explicit size keeps text after an embedded NUL, which a conversion from c_str() would cut
  // off.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A box without a title of its own carries the application's name, as the runtime did.
QString TitleOr(const std::string& title) {
  return title.empty() ? QCoreApplication::applicationName() : Q(title);
}

}  // namespace

Answer QtDialogs::MessageBox(const std::string& text, Buttons buttons, const std::string& title,
                             Icon icon) {
  // The box starts without buttons because the switch below sets them. The active window becomes
  // its parent, which keeps the box in front of it; with no active window the parent is null and
  // the box stands alone.
  QMessageBox box(ToQt(icon), TitleOr(title), Q(text), QMessageBox::NoButton,
                  QApplication::activeWindow());
  switch (buttons) {
    case Buttons::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      box.setDefaultButton(QMessageBox::Ok);
      break;
    case Buttons::OkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Ok);
      break;
    case Buttons::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::Yes);
      break;
  }
  switch (box.exec()) {
    case QMessageBox::Cancel:
      return Answer::Cancel;
    case QMessageBox::Yes:
      return Answer::Yes;
    case QMessageBox::No:
      return Answer::No;
    default:
      // Closing a yes/no box is not possible without answering; others count as their OK.
      return buttons == Buttons::YesNo
                 ? Answer::No
                 : (buttons == Buttons::OkCancel ? Answer::Cancel : Answer::Ok);
  }
}

std::optional<std::string> QtDialogs::InputBox(const std::string& prompt, const std::string& title,
                                               const std::string& defaultText) {
  bool ok = false;
  const QString answer = QInputDialog::getText(QApplication::activeWindow(), TitleOr(title),
                                               Q(prompt), QLineEdit::Normal, Q(defaultText), &ok);
  // Cancelling gives nullopt, while confirming an empty field gives an empty string, so callers
  // can tell the two apart.
  if (!ok) return std::nullopt;
  return answer.toStdString();
}

Answer DefaultAnswerDialogs::MessageBox(const std::string& text, Buttons buttons,
                                        const std::string& title, Icon) {
  std::cerr << (title.empty() ? std::string() : title + ": ") << text << '\n';
  switch (buttons) {
    case Buttons::Ok:
    case Buttons::OkCancel:
      return Answer::Ok;
    case Buttons::YesNo:
      return Answer::Yes;
  }
  // Reached only by a value outside the enumerators; without it such a value would run off the end
  // of the function.
  return Answer::Ok;
}

std::optional<std::string> DefaultAnswerDialogs::InputBox(const std::string& prompt,
                                                          const std::string& title,
                                                          const std::string& defaultText) {
  std::cerr << (title.empty() ? std::string() : title + ": ") << prompt << '\n';
  // An input box answered here never counts as cancelled, even when the preset text is empty.
  return defaultText;
}

}  // namespace tally::frame
