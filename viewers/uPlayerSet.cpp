/*
 * Turns result codes of opening media into message boxes, and constructs the player set.
 */
#include "viewers/uPlayerSet.h"

#include "platform/Dialogs.h"

void ReportOpenResult(int result) {
  switch (result) {
    case omUnknownType: MessageDlg("Нет такого типа медиаобъектов."_cp, TMsgDlgType::mtWarning); break;
    case omCannotPlay: MessageDlg("Невозможно проиграть файл."_cp, TMsgDlgType::mtWarning); break;
    case omFormError:
      MessageDlg("Ошибка при создании формы плеера. Переустановка приложения может решить данную проблему."_cp,
                 TMsgDlgType::mtError);
      break;
    // omOk and values outside the enumeration show nothing, so callers can pass results unchecked.
    default: break;
  }
}

// self_ shares this set's address, not its ownership: releasing the last copy does not delete the
// set.
TPlayerSet::TPlayerSet(QWidget* owner) : OwnerForm(owner), self_(std::make_shared<TPlayerSet*>(this)) {}
TPlayerSet::~TPlayerSet() = default;

int TPlayerSet::OpenMedia(const AnsiString&, const AnsiString&, const AnsiString&, const AnsiString&) {
  return omOk;
}
