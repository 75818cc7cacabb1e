#include "lumikarten/grains/grain_session.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "common/atomic_file.h"
#include "common/number_text.h"
#include "lumikarten/config/configuration.h"
#include "lumikarten/grains/grain_table.h"

namespace {

// The natural group's image at the slot, or null.
const TimelineImage* naturalImage(const Configuration& configuration, GrainImage kind,
                                  std::int32_t slot) {
    const DoseGroup* group = configuration.group(0);
    if (group == nullptr || slot < 0) return nullptr;
    const TimelineImage* image =
        (kind == GrainImage::Normalisation ? group->normalisation : group->measurement).at(slot);
    return image && image->image && image->image->hasPixels() ? image : nullptr;
}

// A number as the window shows it: n significant digits, decimal comma, no
// trailing point, "–" for a value that is no number.
std::string shown(double value, int digits) {
    if (!std::isfinite(value)) return "–";
    std::string text = formatSignificant(value, digits);
    if (const auto point = text.find('.'); point != std::string::npos) {
        if (point + 1 == text.size() || text[point + 1] == 'e')
            text.erase(point, 1);
        else
            text[point] = ',';
    }
    return text;
}

// The job of the evaluation's calculation; it writes into no evaluation.
GrowthJob jobOf(const Configuration& configuration, const GrowthEvaluation& evaluation) {
    GrowthEvaluation none;
    GrowthJob job = growthJobFor(configuration, none);
    job.timeSlot = evaluation.timeSlot;
    job.protocol = evaluation.protocol;
    job.model = static_cast<CurveModel>(evaluation.model);
    job.zeroPointCorrection = evaluation.zeroPointCorrection;
    job.normalise = evaluation.normalised;
    job.lateLightFrame = evaluation.protocol == 1 ? evaluation.lateLightFrame : -1;
    job.evaluation = nullptr;  // the curves write nothing into it
    return job;
}

// Labels from a kept label map of the given size; null when they do not fit.
std::shared_ptr<const GrainMap> keptLabels(const KeptGrains& kept, std::int32_t width,
                                           std::int32_t height) {
    if (kept.labels.width != width || kept.labels.height != height) return nullptr;
    auto map = std::make_shared<GrainMap>();
    if (!labelsFromImage(kept.labels, *map).empty()) return nullptr;
    return map;
}

}  // namespace

GrainSearchResult runGrainSearch(const GrainSearch& search) {
    GrainSearchResult result;
    result.generation = search.generation;
    result.image = search.image;
    result.offset = search.offset;
    result.kind = search.kind;
    if (search.labels) {
        result.map = *search.labels;
        describeGrains(result.map, *search.image, search.offset);
    } else {
        result.map = findGrains(*search.image, search.offset, search.settings);
        result.found = true;
    }
    if (const CalculationCheck check = checkGrainCurves(search.job, result.map); !check.ok()) {
        result.problem = check.message;
        return result;
    }
    result.curves = growthCurvesOfGrains(search.job, result.map);
    return result;
}

std::string GrainSession::problem(const Configuration& configuration,
                                  const GrowthEvaluation& evaluation) {
    if (evaluation.protocol != 0 && evaluation.protocol != 1)
        return "Die Auswertung ist nicht berechnet.";
    if (!naturalImage(configuration, GrainImage::Measurement, evaluation.timeSlot))
        return "Die Dosisgruppe 0 hat kein Bild an Position " +
               std::to_string(evaluation.timeSlot + 1) + ".";
    GrowthJob job = jobOf(configuration, evaluation);
    GrowthEvaluation unused;
    job.evaluation = &unused;
    if (const CalculationCheck check = checkGrowthJob(job); !check.ok()) return check.message;
    return {};
}

GrainSession::GrainSession(const Configuration& configuration, GrowthEvaluation& evaluation)
    : evaluation_(evaluation), job_(jobOf(configuration, evaluation)) {
    job_.threads = PixelLoopSettings{0, true};
    const TimelineImage* natural =
        naturalImage(configuration, GrainImage::Measurement, job_.timeSlot);
    const std::int32_t width = natural->image->width, height = natural->image->height;
    // The searched images, cut to the natural image (the maps' size).
    for (const GrainImage kind : {GrainImage::Normalisation, GrainImage::Measurement}) {
        const TimelineImage* source = naturalImage(configuration, kind, job_.timeSlot);
        if (!source || source->image->width < width || source->image->height < height) continue;
        auto image = std::make_shared<ImageMatrix>(source->image->name);
        image->create(width, height, source->image->name, 0.0f, 1.0f, false);
        for (std::int32_t r = 0; r < height; ++r)
            std::copy(source->image->rows[r], source->image->rows[r] + width, image->rows[r]);
        searchedImages_[std::size_t(kind)] = std::move(image);
        offsets_[std::size_t(kind)] = source->readoutNoise;
    }
    image_ =
        hasImage(GrainImage::Normalisation) ? GrainImage::Normalisation : GrainImage::Measurement;
    map_.width = width;
    map_.height = height;
    map_.labels.assign(std::size_t(width) * std::size_t(height), 0);

    if (const KeptGrains* kept = evaluation_.grains.get()) {
        if (auto labels = keptLabels(*kept, width, height); labels && hasImage(kept->image)) {
            image_ = kept->image;
            settings_ = searchedSettings_ = kept->settings;
            covariance_ = kept->covarianceErrors;
            removedByHand_ = kept->removedByHand;
            mergedByHand_ = kept->mergedByHand;
            givenLabels_ = std::move(labels);
        }
    }
    settingsProblem_ = checkGrainSettings(settings_);
}

bool GrainSession::hasImage(GrainImage image) const {
    return searchedImages_[std::size_t(image)] != nullptr;
}

std::string GrainSession::imageText(GrainImage image, std::int32_t timeSlot) {
    return std::string(image == GrainImage::Normalisation ? "Normierungsbild" : "Messbild") +
           " (Dosisgruppe 0, Bild " + std::to_string(timeSlot + 1) + ")";
}

bool GrainSession::setImage(GrainImage image) {
    if (image == image_ || !hasImage(image)) return false;
    image_ = image;
    if (!settingsProblem_.empty()) return false;
    wantSearch(false);
    return true;
}

bool GrainSession::setSetting(GrainField field, std::string_view text) {
    const double value = parseTypedNumber(text);
    auto area = [&](std::int32_t& target) {
        // Areas are whole pixels; what lies beyond the integers counts as too large.
        target = std::isfinite(value) && value >= -2147483648.0 && value <= 2147483647.0
                     ? std::int32_t(std::trunc(value))
                     : (value < 0 ? 0 : 2147483647);
        return value == std::trunc(value);
    };
    bool whole = true;
    switch (field) {
        case GrainField::Threshold:
            settings_.threshold = float(value);
            break;
        case GrainField::MinimumArea:
            whole = area(settings_.minimumArea);
            break;
        case GrainField::MaximumArea:
            whole = area(settings_.maximumArea);
            break;
        case GrainField::SaddleDepth:
            settings_.minimumSaddleDepth = float(value);
            break;
    }
    settingsProblem_ = whole ? checkGrainSettings(settings_)
                             : std::string("Kornflächen sind ganze Zahlen von Bildpunkten.");
    if (!settingsProblem_.empty()) return false;
    const GrainSettings& s = searchedSettings_;
    if (!givenLabels_ && settings_.threshold == s.threshold &&
        settings_.minimumArea == s.minimumArea && settings_.maximumArea == s.maximumArea &&
        settings_.minimumSaddleDepth == s.minimumSaddleDepth)
        return false;
    wantSearch(false);
    return true;
}

std::string GrainSession::settingText(GrainField field) const {
    switch (field) {
        case GrainField::Threshold:
            return shown(settings_.threshold, 7);
        case GrainField::MinimumArea:
            return std::to_string(settings_.minimumArea);
        case GrainField::MaximumArea:
            return std::to_string(settings_.maximumArea);
        case GrainField::SaddleDepth:
            return shown(settings_.minimumSaddleDepth, 7);
    }
    return {};
}

bool GrainSession::setCovarianceErrors(bool on) {
    if (on == covariance_) return false;
    covariance_ = on;
    wantSearch(true);
    return true;
}

void GrainSession::wantSearch(bool keepLabels) {
    if (keepLabels) {
        // New curves of the grains as they are; a finding still due stays due.
        if (!findingDue() && !givenLabels_) givenLabels_ = std::make_shared<GrainMap>(map_);
    } else {
        givenLabels_.reset();
        searchedSettings_ = settings_;
    }
    ++wanted_;
}

bool GrainSession::findingDue() const {
    return !givenLabels_ && (needsSearch() || !searched());
}

GrainSearch GrainSession::search() const {
    GrainSearch run;
    run.image = searchedImages_[std::size_t(image_)];
    run.offset = offsets_[std::size_t(image_)];
    run.kind = image_;
    run.settings = searchedSettings_;
    run.job = job_;
    run.job.doseErrors = covariance_ ? DoseErrorModel::Covariance : DoseErrorModel::Diagonal;
    run.labels = givenLabels_;
    run.generation = wanted_;
    return run;
}

bool GrainSession::take(GrainSearchResult result) {
    if (result.generation != wanted_) return false;
    have_ = wanted_;
    givenLabels_.reset();
    resultImage_ = std::move(result.image);
    resultOffset_ = result.offset;
    resultKind_ = result.kind;
    map_ = std::move(result.map);
    curves_ = std::move(result.curves);
    searchProblem_ = std::move(result.problem);
    if (result.found) removedByHand_ = mergedByHand_ = 0;
    std::erase_if(selected_, [&](std::int32_t n) { return map_.grain(n) == nullptr; });
    order();
    return true;
}

const ImageMatrix& GrainSession::searchedImage() const {
    return resultImage_ ? *resultImage_ : *searchedImages_[std::size_t(image_)];
}

float GrainSession::searchedOffset() const {
    return resultImage_ ? resultOffset_ : offsets_[std::size_t(image_)];
}

std::string GrainSession::statusText() const {
    std::int32_t withDose = 0;
    for (const GrainCurve& curve : curves_)
        withDose += curve.outcome >= 0 && std::isfinite(curve.dose);
    const std::size_t count = map_.grains.size();
    std::string text = std::to_string(count) + (count == 1 ? " Korn" : " Körner");
    if (searchProblem_.empty()) text += ", " + std::to_string(withDose) + " mit Äquivalenzdosis";
    if (map_.noise > 0.0)
        text +=
            " · Untergrund " + shown(map_.background, 5) + " · Rauschen " + shown(map_.noise, 4);
    if (editedByHand())
        text += " · von Hand " + std::to_string(removedByHand_) + " entfernt, " +
                std::to_string(mergedByHand_) + " zusammengeführt";
    return text;
}

std::array<std::string, kGrainColumnCount> GrainSession::columnTitles() {
    return {"Korn",       "x",           "y",  "Fläche", "Signal", "Dosis [s]",
            "Fehler [s]", "rel. Fehler", "r²", "χ²",     "Code"};
}

std::int32_t GrainSession::grainOfRow(int row) const {
    if (row < 0 || row >= rowCount()) return 0;
    return map_.grains[order_[std::size_t(row)]].number;
}

int GrainSession::rowOfGrain(std::int32_t number) const {
    for (std::size_t row = 0; row < order_.size(); ++row)
        if (map_.grains[order_[row]].number == number) return int(row);
    return -1;
}

double GrainSession::columnValue(std::size_t index, GrainColumn column) const {
    const Grain& g = map_.grains[index];
    const GrainCurve* c = index < curves_.size() ? &curves_[index] : nullptr;
    const double nan = NAN;
    switch (column) {
        case GrainColumn::Number:
            return g.number;
        case GrainColumn::X:
            return g.x;
        case GrainColumn::Y:
            return g.y;
        case GrainColumn::Area:
            return g.area;
        case GrainColumn::Signal:
            return g.signal;
        case GrainColumn::Dose:
            return c ? c->dose : nan;
        case GrainColumn::DoseError:
            return c ? c->doseError : nan;
        case GrainColumn::RelativeError:
            return c ? c->relativeError() : nan;
        case GrainColumn::RSquared:
            return c ? c->rSquared : nan;
        case GrainColumn::ChiSquare:
            return c ? c->chiSquare : nan;
        case GrainColumn::FitCode:
            return c ? (c->outcome < 0 ? c->outcome : 0) : nan;
    }
    return nan;
}

std::string GrainSession::cell(int row, GrainColumn column) const {
    if (row < 0 || row >= rowCount()) return {};
    const std::size_t index = order_[std::size_t(row)];
    const double value = columnValue(index, column);
    switch (column) {
        case GrainColumn::Number:
        case GrainColumn::Area:
        case GrainColumn::FitCode:
            return std::isfinite(value) ? std::to_string(std::int64_t(value)) : "–";
        case GrainColumn::X:
        case GrainColumn::Y:
            return shown(std::round((value + 1.0) * 10.0) / 10.0, 7);
        case GrainColumn::Signal:
            return shown(std::round(value), 9);
        default:
            return shown(value, 5);
    }
}

void GrainSession::sortBy(GrainColumn column, bool descending) {
    sortColumn_ = column;
    sortDescending_ = descending;
    order();
}

void GrainSession::order() {
    order_.resize(map_.grains.size());
    for (std::size_t k = 0; k < order_.size(); ++k) order_[k] = k;
    std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
        const double va = columnValue(a, sortColumn_), vb = columnValue(b, sortColumn_);
        const bool na = std::isnan(va), nb = std::isnan(vb);
        if (na || nb) return !na && nb;  // no number last, either way
        if (va != vb) return sortDescending_ ? va > vb : va < vb;
        return false;  // map_.grains is in ascending number already
    });
}

void GrainSession::select(const std::vector<std::int32_t>& numbers) {
    selected_.clear();
    for (const std::int32_t n : numbers)
        if (map_.grain(n) && std::find(selected_.begin(), selected_.end(), n) == selected_.end())
            selected_.push_back(n);
}

std::int32_t GrainSession::grainAt(std::int32_t column, std::int32_t row) const {
    if (column < 0 || row < 0 || column >= map_.width || row >= map_.height) return 0;
    return map_.labelAt(column, row);
}

void GrainSession::clickPixel(std::int32_t column, std::int32_t row, bool adding) {
    const std::int32_t number = grainAt(column, row);
    if (!adding) {
        selected_.clear();
        if (number > 0) selected_.push_back(number);
        return;
    }
    if (number == 0) return;
    const auto found = std::find(selected_.begin(), selected_.end(), number);
    if (found != selected_.end())
        selected_.erase(found);
    else
        selected_.push_back(number);
}

bool GrainSession::removeSelected() {
    if (selected_.empty() || needsSearch()) return false;
    for (std::int32_t& label : map_.labels)
        if (label > 0 && std::find(selected_.begin(), selected_.end(), label) != selected_.end())
            label = 0;
    std::vector<Grain> grains;
    std::vector<GrainCurve> curves;
    for (std::size_t k = 0; k < map_.grains.size(); ++k) {
        if (std::find(selected_.begin(), selected_.end(), map_.grains[k].number) != selected_.end())
            continue;
        grains.push_back(map_.grains[k]);
        if (k < curves_.size()) curves.push_back(std::move(curves_[k]));
    }
    removedByHand_ += std::int32_t(selected_.size());
    map_.grains = std::move(grains);
    curves_ = std::move(curves);
    selected_.clear();
    order();
    return true;
}

bool GrainSession::mergeSelected() {
    if (selected_.size() < 2 || needsSearch() || !searchProblem_.empty()) return false;
    const std::int32_t target = *std::min_element(selected_.begin(), selected_.end());
    for (std::int32_t& label : map_.labels)
        if (label > 0 && std::find(selected_.begin(), selected_.end(), label) != selected_.end())
            label = target;
    // The merged grain's table line and curve; the others stay as they are.
    GrainMap merged;
    merged.width = map_.width;
    merged.height = map_.height;
    merged.labels.resize(map_.labels.size());
    std::transform(map_.labels.begin(), map_.labels.end(), merged.labels.begin(),
                   [&](std::int32_t label) { return label == target ? target : 0; });
    describeGrains(merged, searchedImage(), searchedOffset());
    GrowthJob job = job_;
    job.doseErrors = covariance_ ? DoseErrorModel::Covariance : DoseErrorModel::Diagonal;
    job.threads = PixelLoopSettings{1, false};
    std::vector<GrainCurve> fitted = growthCurvesOfGrains(job, merged);

    std::vector<Grain> grains;
    std::vector<GrainCurve> curves;
    for (std::size_t k = 0; k < map_.grains.size(); ++k) {
        const std::int32_t number = map_.grains[k].number;
        if (number == target) {
            grains.push_back(merged.grains.front());
            curves.push_back(std::move(fitted.front()));
        } else if (std::find(selected_.begin(), selected_.end(), number) == selected_.end()) {
            grains.push_back(map_.grains[k]);
            if (k < curves_.size()) curves.push_back(std::move(curves_[k]));
        }
    }
    mergedByHand_ += std::int32_t(selected_.size()) - 1;
    map_.grains = std::move(grains);
    curves_ = std::move(curves);
    selected_.assign(1, target);
    order();
    return true;
}

void GrainSession::dropHandEdits() {
    removedByHand_ = mergedByHand_ = 0;
}

std::optional<PixelCurve> GrainSession::curve(std::int32_t number) const {
    const Grain* grain = map_.grain(number);
    if (!grain) return std::nullopt;
    const std::size_t index = std::size_t(grain - map_.grains.data());
    if (index >= curves_.size()) return std::nullopt;
    const GrainCurve& c = curves_[index];
    PixelCurve curve;
    curve.originText = "Korn " + std::to_string(number);
    curve.count = int(c.x.size());
    curve.x = c.x;
    curve.y = c.y;
    curve.sigma = c.sigma;
    curve.norm.resize(c.q.size());
    // Without normalisation the factor is 0 in the curve, 1 on the panel's axis.
    std::transform(c.q.begin(), c.q.end(), curve.norm.begin(),
                   [](float q) { return q == 0.0f ? 1.0f : q; });
    curve.column = int(std::lround(grain->x));
    curve.row = int(std::lround(grain->y));
    curve.natural = c.natural;
    curve.naturalError = c.sigmaNatural;
    curve.equivalentDose = c.dose;
    curve.doseError = c.doseError;
    curve.model = int(job_.model);
    curve.parameterCount = parameterCount(job_.model);
    curve.parameters.assign(c.parameters.begin(), c.parameters.begin() + curve.parameterCount);
    curve.correlation = c.rSquared;
    curve.cycles = float(c.outcome);
    curve.normalise = job_.protocol == 1 && job_.normalise != 0;
    curve.hasNatural = 1;
    curve.hasFit = 1;
    return curve;
}

std::string GrainSession::curveTitle(std::int32_t number) const {
    const Grain* grain = map_.grain(number);
    if (!grain) return {};
    return "Korn " + std::to_string(number) + " (" +
           shown(std::round((grain->x + 1.0) * 10.0) / 10.0, 7) + "; " +
           shown(std::round((grain->y + 1.0) * 10.0) / 10.0, 7) + ")";
}

std::string GrainSession::tableCsv() const {
    return grainTableCsv(map_, curves_);
}

bool GrainSession::exportTable(const std::string& path) const {
    AtomicFile file;
    return file.open(path) && file.write(tableCsv()) && file.commit();
}

std::vector<double> GrainSession::doses() const {
    std::vector<double> values;
    for (const GrainCurve& c : curves_) values.push_back(c.outcome < 0 ? NAN : c.dose);
    return values;
}

std::vector<double> GrainSession::errors() const {
    std::vector<double> values;
    for (const GrainCurve& c : curves_) values.push_back(c.outcome < 0 ? NAN : c.doseError);
    return values;
}

void GrainSession::keep() const {
    auto kept = std::make_shared<KeptGrains>();
    kept->labels.create(map_.width, map_.height, KeptGrains::kLabelMapName, 0.0f, 1.0f, true);
    float largest = 0.0f;
    for (std::int32_t r = 0; r < map_.height; ++r)
        for (std::int32_t c = 0; c < map_.width; ++c) {
            kept->labels.rows[r][c] = float(map_.labelAt(c, r));
            largest = std::max(largest, kept->labels.rows[r][c]);
        }
    kept->labels.maximum = kept->labels.displayMaximum = std::max(1.0f, largest);
    kept->settings = searchedSettings_;
    kept->image = resultImage_ ? resultKind_ : image_;
    kept->covarianceErrors = covariance_;
    kept->removedByHand = removedByHand_;
    kept->mergedByHand = mergedByHand_;
    evaluation_.grains = std::move(kept);
}
