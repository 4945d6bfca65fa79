#pragma once
// The seam through which code without a user interface of its own (the importer, the exporter)
// asks the user something. The interface layer installs an alerter that shows a real modal
// alert on the GUI thread and blocks only the calling thread until a button is chosen; without
// one, the question is printed to standard output and the first button is taken.

#include "app/SupportDefs.h"

enum alert_kind { B_EMPTY_ALERT = 0, B_INFO_ALERT, B_IDEA_ALERT, B_WARNING_ALERT, B_STOP_ALERT };

class Alerter {
 public:
  virtual ~Alerter();
  // Returns the index of the chosen button (0 to 2). button1 and button2 may be null.
  virtual int32 Go(const char* title, const char* text, const char* button0,
                   const char* button1 = nullptr, const char* button2 = nullptr,
                   alert_kind kind = B_INFO_ALERT) = 0;
};

// The installed alerter (never null: the plain one when none is installed). The caller of
// SetAlerter keeps ownership; null restores the plain one.
Alerter* CurrentAlerter();
void SetAlerter(Alerter* alerter);
