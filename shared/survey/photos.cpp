// The door photos and floor plans of a survey: shown, added (pictures stored scaled down with a
// thumbnail, PDFs as sent) and taken off again into the removed list.

#include "shared/survey/photos.h"

#include "shared/picture/picture.h"
#include "shared/sniff/sniff.h"
#include "shared/store/blobs.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"
#include "shared/survey/record.h"
#include "shared/survey/routes.h"

namespace tessary::survey {
namespace {

// Limits in bytes: 50 << 20 is 52,428,800. The refusal text in handleFieldPhotoAdd spells out 50
// and 30 itself, so a change here needs one there.
constexpr std::size_t kPlanMax = 50 << 20;
constexpr std::size_t kPhotoMax = 30 << 20;
constexpr const char* kGoneOpening = "That opening isn't on the survey any more - it may have just been deleted.";

void plain404(web::ResponseWriter& w) { web::error(w, "404 page not found", 404); }

void sendFile(web::ResponseWriter& w, std::string_view type, const std::string& bytes) {
  w.header().set("Content-Type", std::string(type));
  // Replaces the guard's no-store: photo files never change under their name.
  w.header().set("Cache-Control", "private, max-age=3600");
  w.writeHeader(200);
  (void)w.write(bytes);
}

// The entries of a photo or plan list that are objects.
json::Array objectEntries(const json::Value& list) {
  json::Array out;
  if (!list.isArray()) return out;
  for (const auto& e : list.array()) {
    if (e.isObject()) out.push_back(e);
  }
  return out;
}

}  // namespace

// Works on the copy objectEntries makes, so entries can be moved out while list stays as it was.
// Duplicates of the id are taken too. New entries are appended to removed, which lets a caller
// collect from several lists in turn; opening holds where they came from, an opening's id or the
// word plans.
json::Value fsvTakeOff(const json::Value& list, const std::string& photo, const std::string& opening,
                       const std::string& actor, const std::string& now, json::Array& removed) {
  json::Value kept = json::Value::newArray();
  for (auto& e : objectEntries(list)) {
    if (fsvStr(&e, "id") != photo) {
      kept.push(std::move(e));
      continue;
    }
    e.set("opening", opening);
    e.set("removedBy", actor);
    e.set("removedAt", now);
    removed.push_back(std::move(e));
  }
  return kept;
}

// The longer side becomes longest and the other follows in proportion, rounded down: 4000 x 30 at
// 1600 gives 1600 x 12. A picture already within the limit keeps its size, as nothing is enlarged.
Result<std::string> fsvShrink(const picture::Image& img, int longest, int quality) {
  const int64_t w = img.w, h = img.h;
  if (w <= 0 || h <= 0) return failMsg("empty image");
  int64_t W = w, H = h;
  if (std::max(w, h) > longest) {
    if (w >= h) {
      W = longest;
      H = h * longest / w;
    } else {
      H = longest;
      W = w * longest / h;
    }
  }
  // A very thin picture would round down to nothing: 3000 x 1 at 1600 gives a height of 1 * 1600 /
  // 3000 = 0.
  W = std::max<int64_t>(W, 1);
  H = std::max<int64_t>(H, 1);
  picture::Image out{static_cast<int>(W), static_cast<int>(H), std::vector<uint8_t>(static_cast<size_t>(W * H) * 4)};
  for (int64_t y = 0; y < H; ++y) {
    // Each box ends where the next begins, so the source is covered without gaps or overlap: 10
    // rows onto 4 start at 0, 2, 5 and 7.
    int64_t y0 = y * h / H, y1 = (y + 1) * h / H;
    if (y1 <= y0) y1 = y0 + 1;
    // The step is a quarter of the box, rounded down: length 10 gives step 2 and 5 samples, length
    // 7 gives step 1 and 7 samples, the most one axis can have.
    int64_t stepY = y1 - y0 > 4 ? (y1 - y0) / 4 : 1;
    for (int64_t x = 0; x < W; ++x) {
      int64_t x0 = x * w / W, x1 = (x + 1) * w / W;
      if (x1 <= x0) x1 = x0 + 1;
      int64_t stepX = x1 - x0 > 4 ? (x1 - x0) / 4 : 1;
      uint64_t sum[3] = {0, 0, 0}, n = 0;
      // A bounded number of samples per box, however large the box.
      for (int64_t sy = y0; sy < y1; sy += stepY) {
        for (int64_t sx = x0; sx < x1; sx += stepX) {
          const uint8_t* p = img.rgba.data() + (static_cast<size_t>(sy * w + sx)) * 4;
          // 257 stretches 8 bits to 16, as 255 * 257 = 65535. For black at alpha 128, a is 32896,
          // the colour adds 0 and the white share 32639, which the division by 256 below turns
          // into 127.
          uint64_t a = p[3] * 257u;
          for (int c = 0; c < 3; ++c) {
            // 16-bit premultiplied; what is see-through turns white.
            uint64_t v = p[c] * 257u * a / 65535u;
            sum[c] += v + (65535u - a);
          }
          ++n;
        }
      }
      uint8_t* q = out.rgba.data() + static_cast<size_t>(y * W + x) * 4;
      // Each box holds at least one sample, so n is not 0, and a mean of at most 65535 divided by
      // 256 fits the byte.
      for (int c = 0; c < 3; ++c) q[c] = static_cast<uint8_t>(sum[c] / n / 256);
      q[3] = 255;
    }
  }
  return picture::encodeJPEG(out, quality);
}

// Both ids pass fieldID before they become part of a blob name and a header, so neither can hold a
// dot, slash or quote. handleFieldPhotoAdd stores a PDF plan without a thumbnail, so a thumbnail
// request for one finds no .jpg and ends in 404.
void handleFieldPhoto(const web::Host& m, web::ResponseWriter& w, web::Request& r) {
  std::string s = r.query("s"), p = r.query("p");
  if (!fieldID(s) || !fieldID(p)) return web::error(w, "bad id", 400);
  auto t = r.queryValues("t");
  bool thumb = !t.empty() && t.front() == "1";
  std::string dir = m.dir(r);
  store::Coll folder = SurveyPhotos.Sub(s);
  if (!thumb) {
    if (auto pdf = store::GetBlob(dir, folder, p + ".pdf"); pdf && sniff::isPdf(*pdf)) {
      w.header().set("Content-Disposition", "inline; filename=\"floor-plan-" + p + ".pdf\"");
      return sendFile(w, "application/pdf", *pdf);
    }
  }
  std::string name = p + ".jpg";
  if (thumb && store::HasBlob(dir, folder, p + "_t.jpg")) name = p + "_t.jpg";
  auto bytes = store::GetBlob(dir, folder, name);
  if (!bytes) return plain404(w);
  // The type comes from the bytes and not from the .jpg name, so a PNG under that name goes out as
  // image/png.
  std::string_view type = sniff::contentType(*bytes);
  if (type != "image/jpeg" && type != "image/png") return web::error(w, "not an image", 415);
  sendFile(w, type, *bytes);
}

// The file is stored first and entered in the survey record afterwards, so an entry doesn't name a
// file that is still unwritten. The checks on ids, folder and survey come before the costly
// decoding and scaling.
void handleFieldPhotoAdd(const web::Host& m, web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  std::string s = r.query("s"), o = r.query("o");
  // The word plans has 5 characters and fieldID wants at least 6, so it can't clash with an
  // opening's id.
  bool plan = o == "plans";
  if (!fieldID(s) || (!plan && !fieldID(o))) return web::jsonError(w, 400, "bad id", m.form);
  std::size_t limit = plan ? kPlanMax : kPhotoMax;
  auto body = web::readBody(r, limit);
  if (!body || body->empty()) {
    return web::jsonError(w, 400, std::string("The file is empty or larger than ") + (plan ? "50" : "30") + " MB.",
                          m.form);
  }
  std::string dir = m.dir(r);
  if (dir.empty() || !store::IsFolder(dir)) return web::jsonError(w, 503, kUnreachable, m.form);
  if (!store::Has(dir, Surveys, s)) return web::jsonError(w, 404, kNotInFolder, m.form);
  bool pdf = sniff::isPdf(*body);
  if (pdf && !plan) {
    return web::jsonError(
        w, 400, "Door photos must be pictures (JPEG or PNG). PDFs can be added under Floor plans & layouts.", m.form);
  }
  std::string id = fsvNewID();
  store::Coll folder = SurveyPhotos.Sub(s);
  if (pdf) {
    if (Status put = store::PutBlob(dir, folder, id + ".pdf", *body); !put) {
      return web::jsonError(w, 500, "Could not save the file: " + put.error().message(), m.form);
    }
  } else {
    auto img = picture::decodeImage(*body, kSurveyMaxPixels, picture::Kinds::JpegPngGif);
    if (!img) {
      return web::jsonError(w, 400,
                            std::string("That file isn't a photo this program can read - use JPEG or PNG") +
                                (plan ? " (or a PDF)" : "") +
                                ". iPhone HEIC photos: open them and save / export as JPEG first.",
                            m.form);
    }
    auto full = fsvShrink(*img, 1600, 85);
    auto small = fsvShrink(*img, 360, 72);
    if (!full || !small) return web::jsonError(w, 400, "That photo could not be read.", m.form);
    // The thumbnail goes in first and the full picture only if that worked, so a full picture
    // stored here has its thumbnail.
    if (!store::PutBlob(dir, folder, id + "_t.jpg", *small) || !store::PutBlob(dir, folder, id + ".jpg", *full)) {
      return web::jsonError(w, 500, "Could not save the photo.", m.form);
    }
  }
  std::string caption = clip(r.query("caption"), 200);
  std::string name = clip(r.query("name"), 120);
  std::string now = fsvNow();
  auto stored = fsvPatch(m, r, s, [&](json::Value& survey) -> Status {
    json::Value entry = json::Value::newObject();
    entry.set("id", id);
    entry.set("at", now);
    entry.set("by", surveyActor(m));
    entry.set("caption", caption);
    if (plan) {
      entry.set("type", pdf ? "pdf" : "image");
      entry.set("name", name);
      json::Value* plans = survey.find("plans");
      if (plans == nullptr || !plans->isArray()) plans = &survey.set("plans", json::Value::newArray());
      plans->push(std::move(entry));
    } else {
      json::Value* target = nullptr;
      if (json::Value* ops = survey.find("openings"); ops != nullptr && ops->isArray()) {
        for (auto& op : ops->array()) {
          if (op.isObject() && fsvStr(&op, "id") == o) target = &op;
        }
      }
      // The opening is looked up in the record being patched, because it may have been deleted
      // while the file was uploaded and scaled.
      if (target == nullptr) return failMsg(kGoneOpening);
      json::Value* photos = target->find("photos");
      if (photos == nullptr || !photos->isArray()) photos = &target->set("photos", json::Value::newArray());
      photos->push(std::move(entry));
    }
    survey.set("updated", now);
    survey.set("updatedBy", surveyActor(m));
    return ok();
  });
  if (!stored) return answerPatchError(m, w, stored.error());
  fsvAnswer(m, w, dir, *stored);
}

// Changes the record and deletes no blob itself. The request doesn't say where the photo hangs, so
// its id is looked for in the openings and the plans alike.
void handleFieldPhotoDel(const web::Host& m, web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  std::string s = r.query("s"), p = r.query("p");
  if (!fieldID(s) || !fieldID(p)) return web::jsonError(w, 400, "bad id", m.form);
  std::string now = fsvNow();
  auto stored = fsvPatch(m, r, s, [&](json::Value& survey) -> Status {
    json::Array removed;
    // Starts from the entries removed earlier, so new ones are added behind them; a value that is
    // no list counts as empty.
    if (const json::Value& list = survey.get("removedPhotos"); list.isArray()) removed = list.array();
    if (json::Value* ops = survey.find("openings"); ops != nullptr && ops->isArray()) {
      for (auto& op : ops->array()) {
        if (!op.isObject()) continue;
        op.set("photos", fsvTakeOff(op.get("photos"), p, fsvStr(&op, "id"), surveyActor(m), now, removed));
      }
    }
    if (survey.find("plans") != nullptr) {
      survey.set("plans", fsvTakeOff(survey.get("plans"), p, "plans", surveyActor(m), now, removed));
    }
    survey.set("removedPhotos", json::Value(std::move(removed)));
    survey.set("updated", now);
    survey.set("updatedBy", surveyActor(m));
    return ok();
  });
  if (!stored) return answerPatchError(m, w, stored.error());
  fsvAnswer(m, w, m.dir(r), *stored);
}

}  // namespace tessary::survey
