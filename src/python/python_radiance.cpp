/*
 * Binds the merge of exposures to Python. _merge checks every argument, then merges either files
 * named by path or 2-D integer arrays. _read_radiance reads a radiance TIFF. Both return a
 * Radiance, whose value and error planes reach numpy through viewOf with the Python object as
 * owner. Argument checks and array conversions happen while the interpreter's lock is held. Only
 * the core's merge, read or write runs without the lock, and pending signals are raised once it is
 * back.
 */
#include "python_radiance.h"

#include "base/host.h"
#include "document/image_document.h"
#include "io/fits_export.h"
#include "io/float_tiff.h"
#include "python_arrays.h"
#include "radiance/merge_report_json.h"
#include "radiance/radiance_series.h"

#include <cmath>

namespace fringel::python {

namespace {

Radiance radianceOf(const RadianceMerge& merge) {
    return {merge.layer.value.share(), pixelErrorsOf(merge), mergeReportJson(merge.report)};
}

// None stays unset so the merge takes or estimates the level itself. NaN or infinity raises,
// naming the argument; black=float('nan') gives "black must be a finite number, not nan".
std::optional<double> level(const py::object& value, const char* name) {
    if (value.is_none()) return std::nullopt;
    const double v = value.cast<double>();
    if (!std::isfinite(v))
        throw py::value_error(std::string(name) + " must be a finite number, not " +
                              std::string(py::str(value)));
    return v;
}

// The merge of `files` (paths, or 2-D integer arrays) with the dark frames `darks`, in the
// order given; every level None is taken from the files or estimated, as `merge` does.
Radiance merge(const py::list& files, const py::object& times, int timeIndex,
               const py::object& black, const py::list& darks, const py::object& saturation,
               const py::object& gain, const py::object& readNoise, bool fitTimes,
               const std::string& channel, const py::object& flat, bool align) {
    if (files.empty()) throw py::value_error("merge: no exposure files given");
    MergeSettings settings;
    const std::optional<SampleChannel> sample = sampleChannelNamed(channel);
    if (!sample) throw py::value_error("merge: unknown channel '" + channel + "'");
    settings.channel = *sample;
    if (!times.is_none()) {
        // An empty times sequence still sets times, to an empty vector, unlike None.
        settings.times = std::vector<double>();
        for (const py::handle t : times) {
            const double v = t.cast<double>();
            // !(v > 0) also catches NaN, since every comparison with NaN is false; infinity passes
            // that test and is caught by isfinite.
            if (!(v > 0) || !std::isfinite(v))
                throw py::value_error("merge: an exposure time must be a number above 0, not " +
                                      std::string(py::str(t)));
            settings.times->push_back(v);
        }
    }
    if (timeIndex < 0 || timeIndex >= ImageDocument::kExposureTimeCount)
        throw py::value_error("merge: time_index must be 0 to " +
                              std::to_string(ImageDocument::kExposureTimeCount - 1));
    settings.timeIndex = timeIndex;
    settings.black = level(black, "black");
    settings.saturation = level(saturation, "saturation");
    settings.gain = level(gain, "gain");
    settings.readNoise = level(readNoise, "read_noise");
    settings.fitTimes = fitTimes;
    settings.align = align;
    // A black of 0 counts as given, because the optional holds a value, so it too conflicts with
    // any dark frame.
    if (settings.black && !darks.empty())
        throw py::value_error("merge: give either black or dark, not both");

    // files[0] exists because an empty list was refused above; the first entry decides the kind
    // for all.
    const bool arrays = py::isinstance<py::array>(files[0]);
    for (const py::handle f : files)
        if (py::isinstance<py::array>(f) != arrays)
            throw py::type_error("merge: the files are all paths or all arrays, not a mix");
    SilentHost host;
    RadianceMerge merged;
    if (arrays) {
        if (!settings.times)
            throw py::value_error("merge: exposures given as arrays need their times");
        // Declared before the lock is let go, so the borrowed arrays are released after it is
        // taken back.
        std::vector<py::object> owners(files.size() + darks.size() + 1);
        std::vector<ExposureFrame> frames, darkFrames;
        std::optional<ExposureFrame> flatFrame;
        if (!flat.is_none()) {
            if (!py::isinstance<py::array>(flat))
                throw py::type_error("merge: the flat field is an array like the exposures");
            // owners gives each frame its own slot: exposures use the first files.size() slots,
            // darks the next darks.size(), and the flat field the last.
            flatFrame = frameOf(flat, "the flat field", owners.back());
        }
        for (std::size_t k = 0; k < files.size(); ++k)
            frames.push_back(frameOf(files[k], "exposure " + std::to_string(k), owners[k]));
        for (std::size_t k = 0; k < darks.size(); ++k)
            darkFrames.push_back(
                frameOf(darks[k], "dark frame " + std::to_string(k), owners[files.size() + k]));
        py::gil_scoped_release free;
        const CoreTimer timer;
        merged = mergeExposureFrames(host, std::move(frames), std::move(darkFrames), settings,
                                     std::move(flatFrame));
    } else {
        std::vector<std::string> names;
        for (const py::handle f : files)
            names.push_back(pathOf(f, true));
        for (const py::handle d : darks)
            settings.darkFiles.push_back(pathOf(d, true));
        if (!flat.is_none()) settings.flatFile = pathOf(flat, true);
        py::gil_scoped_release free;
        const CoreTimer timer;
        merged = mergeExposureFiles(host, names, settings);
    }
    raisePendingSignals();
    return radianceOf(merged);
}

Radiance readRadiance(const py::object& path, bool allowIncomplete) {
    const std::string name = pathOf(path, true);
    std::string incomplete;
    RadianceTiff tiff;
    {
        py::gil_scoped_release free;
        // readRadianceTiff sets incomplete when the file stops short. Without allowIncomplete that
        // raises; with it, the layer read so far is returned.
        tiff = readRadianceTiff(name, &incomplete);
    }
    if (!incomplete.empty() && !allowIncomplete)
        throw py::value_error(incomplete + "; allow_incomplete=True uses the pages before it");
    Radiance r{std::move(tiff.value), std::move(tiff.errors), ""};
    // Only a TIFF carrying errors gets facts JSON, made from its facts with empty values for
    // mergeFactsJson's other two arguments; otherwise factsJson stays "".
    if (r.errors) r.factsJson = mergeFactsJson(r.errors->facts, {}, {});
    return r;
}

// The member pointer picks sigma, count or flags. The view is owned by self, so numpy keeps the
// Radiance alive while the array lives.
py::object plane(const py::object& self, Plane PixelErrors::*which) {
    const Radiance& r = self.cast<const Radiance&>();
    if (!r.errors) return py::none();
    return viewOf(*r.errors.*which, self);
}

} // namespace

void addRadiance(py::module_& m) {
    py::class_<Radiance>(m, "Radiance")
        .def_property_readonly(
            "value",
            [](const py::object& self) { return viewOf(self.cast<const Radiance&>().value, self); })
        .def_property_readonly(
            "sigma", [](const py::object& self) { return plane(self, &PixelErrors::sigma); },
            "Its standard deviation, or None for a layer without a merge's errors.")
        .def_property_readonly(
            "count", [](const py::object& self) { return plane(self, &PixelErrors::count); },
            "The samples used for each pixel, or None.")
        .def_property_readonly(
            "flags", [](const py::object& self) { return plane(self, &PixelErrors::flags); },
            "1 where saturated in every exposure (a lower bound), 2 below the noise floor in every "
            "exposure (not detected), else 0; or None.")
        .def_property_readonly("_facts_json", [](const Radiance& r) { return r.factsJson; })
        .def("_save_tiff",
             [](const Radiance& r, const py::object& path) {
                 const std::string name = pathOf(path, false);
                 py::gil_scoped_release free;
                 // A layer with errors is written as four pages, named by radiancePageNames;
                 // otherwise it is a single page called "value".
                 if (r.errors)
                     writeFloatTiffPages(
                         name, {&r.value, &r.errors->sigma, &r.errors->count, &r.errors->flags},
                         radiancePageNames(r.errors->facts));
                 else
                     writeFloatTiffPages(name, {&r.value}, {"value"});
             })
        .def("_save_fits", [](const Radiance& r, const py::object& path) {
            const std::string name = pathOf(path, false);
            // Checked before the lock is let go, so the ValueError is raised with the lock held.
            if (!r.errors)
                throw py::value_error("save_fits needs a merged layer's sigma, count and flags");
            py::gil_scoped_release free;
            writeRadianceFits(name, r.value, *r.errors);
        });
    m.def("_merge", &merge);
    m.def("_read_radiance", &readRadiance);
}

} // namespace fringel::python
