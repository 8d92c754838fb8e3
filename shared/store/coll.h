#pragma once
// Collections, the id rule and the paths of records and blobs inside a data folder.

#include <string>
#include <string_view>

namespace tessary::store {

// A collection: the name used in the apps and logs, and its "/"-separated folder below the data
// folder.
struct Coll {
  std::string Name;
  std::string Dir;
  // One folder per survey, account and the like.
  Coll Sub(std::string_view name) const {
    return Coll{Name + "/" + std::string(name), Dir + "/" + std::string(name)};
  }
  bool operator==(const Coll&) const = default;
};

inline const Coll BillFiles{"bill-files", "zuriredu/ap/files"};
inline const Coll BillScans{"bill-scans", "zuriredu/ap/files/_scan"};
inline const Coll Bills{"bills", "zuriredu/ap"};
inline const Coll CheckPhotos{"check-photos", "zuriredu/paid"};
inline const Coll CheckRemoved{"check-removed", "zuriredu/paid/removed"};
inline const Coll Company{"company", "company"};
inline const Coll DeletedOrders{"deleted-orders", "zuriredu/deleted/orders"};
inline const Coll DeletedSurveyPhotos{"deleted-survey-photos", "rovarin/deleted/photos"};
inline const Coll DeletedSurveys{"deleted-surveys", "rovarin/deleted/surveys"};
inline const Coll Documents{"documents", "documents"};
inline const Coll EmAuths{"emauth", "zuriredu/emauth"};
inline const Coll JobPhotos{"job-photos", "rovarin/jobphotos"};
inline const Coll MaintReports{"maint", "zuriredu/maint"};
inline const Coll Orders{"orders", "zuriredu/orders"};
inline const Coll POs{"pos", "zuriredu/pos"};
inline const Coll Paid{"paid", "zuriredu/paid"};
inline const Coll PaidRemoved{"paid-removed", "zuriredu/paid/removed"};
inline const Coll PortalDocs{"portal-docs", "zuriredu/portal/docs"};
inline const Coll PortalMsgPics{"portal-msgs", "zuriredu/portal/msgs"};
inline const Coll ProdDocs{"productdocs", "zuriredu/productdocs"};
inline const Coll Promises{"promises", "zuriredu/promise"};
inline const Coll Quotes{"quotes", "zuriredu/quotes"};
inline const Coll ReceiptFiles{"receipt-files", "zuriredu/receipts/files"};
inline const Coll ReceiptUploads{"receipt-uploads", "zuriredu/receipts/files/_up"};
inline const Coll Receipts{"receipts", "zuriredu/receipts"};
inline const Coll SigImages{"images", "images"};
inline const Coll SurveyPhotos{"survey-photos", "rovarin/photos"};
inline const Coll Surveys{"surveys", "rovarin/surveys"};
inline const Coll Systems{"systems", "systems"};
inline const Coll TimeCards{"timecards", "zuriredu/timeclock"};

// The record id rule (also the blob name rule): not empty, not "." or "..", none of / \ : NUL,
// no leading or trailing Unicode white space.
bool okID(std::string_view id);
// The collection rule, on Dir only: every "/"-separated segment non-empty, not "." or "..", and
// free of \ : NUL.
bool okColl(const Coll& c);

// The collection's folder inside the data folder.
std::string FolderOf(const std::string& dataDir, const Coll& c);
// A record's file: FolderOf joined with id + ".json".
std::string recPath(const std::string& dataDir, const Coll& c, std::string_view id);

}  // namespace tessary::store
