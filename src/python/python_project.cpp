/*
 * Gives Python three calls into the older program's document. _read_project opens a project file
 * and returns its layers, its pixel errors and the default settings. _connect runs a series
 * connect on exposure files and returns the layer it made. _simulate computes a trapezium model
 * and returns its parameters and intensity grid. Each call checks its arguments while holding the
 * interpreter's lock and lets the lock go only around the core's work. Planes are copied into new
 * float32 numpy arrays by layerArray and planeArray, so the arrays outlive the local document they
 * came from.
 */
#include "python_project.h"

#include "base/errors.h"
#include "base/host.h"
#include "connect/series_connector.h"
#include "document/document_settings.h"
#include "document/image_document.h"
#include "io/open_series.h"
#include "io/project_fault.h"
#include "python_arrays.h"
#include "trapez/trapezium_model.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

namespace fringel::python {

namespace {

// A layer's channels as one float32 array: (height, width) for one, (height, width, channels)
// for more.
py::array layerArray(const DynamicArray<Plane>& channels) {
    // The first channel fixes the height and width used for every channel.
    const auto count = static_cast<py::ssize_t>(channels.length());
    const auto height = static_cast<py::ssize_t>(channels[0].height());
    const auto width = static_cast<py::ssize_t>(channels[0].width());
    // A single channel gives a 2-D array rather than one with a trailing axis of length 1.
    py::array_t<float> out = count == 1 ? py::array_t<float>({height, width})
                                        : py::array_t<float>({height, width, count});
    float* data = out.mutable_data();
    for (py::ssize_t y = 0; y < height; ++y)
        for (py::ssize_t c = 0; c < count; ++c) {
            const float* row = channels[c].row(static_cast<std::int32_t>(y));
            for (py::ssize_t x = 0; x < width; ++x)
                data[(y * width + x) * count + c] = row[x];
        }
    return out;
}

// A copy of a plane as a (height, width) float32 array of its own.
py::array planeArray(const Plane& plane) {
    py::array_t<float> out(
        {static_cast<py::ssize_t>(plane.height()), static_cast<py::ssize_t>(plane.width())});
    float* data = out.mutable_data();
    // y is widened to 64 bits before multiplying, so the offset of a large plane does not overflow
    // int.
    for (std::int32_t y = 0; y < plane.height(); ++y)
        std::copy(plane.row(y), plane.row(y) + plane.width(),
                  data + static_cast<std::int64_t>(y) * plane.width());
    return out;
}

py::dict settingsOf(const DocumentSettings& s) {
    py::dict d;
    // The keys name the peak the last measurement found, as read_project always has.
    d["peakX"] = s.startX;
    d["peakY"] = s.startY;
    d["range"] = s.range;
    d["diodeSize"] = s.diodeSize;
    d["cutLevel"] = s.cutLevel;
    d["fineTuning"] = s.fineTuning;
    d["innerRadius"] = s.innerRadius;
    d["outerRadius"] = s.outerRadius;
    d["energy"] = s.energy;
    d["energyNoise"] = s.energyNoise;
    d["diodeReading"] = s.diodeReading;
    d["maxEnergy"] = s.maxEnergy;
    d["maxDiodeReading"] = s.maxDiodeReading;
    // The band of the connect that made the layers is not kept either.
    d["cutoffLow"] = 0;
    d["cutoffTop"] = 0;
    d["timeIndex"] = s.timeIndex;
    d["trimX"] = s.trimX;
    d["trimY"] = s.trimY;
    d["trimWidth"] = s.trimWidth;
    d["trimHeight"] = s.trimHeight;
    return d;
}

py::dict readProject(const py::object& path, bool allowIncomplete) {
    // With true, a missing file raises FileNotFoundError before any document is built.
    const std::string name = pathOf(path, true);
    SilentHost host;
    ImageDocument document(host);
    NoOpenWindow window(document);
    OpenReport report;
    {
        py::gil_scoped_release free;
        report = openFiles(document, window, {name}, FileKind::Project, name);
    }
    std::string fault;
    // A fault stops the read only without allowIncomplete. With it, whatever layers the document
    // holds are returned, and the fault's description goes under "fault".
    if (report.fault) {
        fault = describeProjectFault(*report.fault);
        if (!allowIncomplete)
            throw py::value_error(fault + "; allow_incomplete=True reads the project anyway");
    }
    // A file the reader found no project in (another text, an unknown version) is refused as
    // the command line refuses it, never returned as an empty project.
    if (document.planes().length() == 0) throw FileError(name, "the project holds no layers");
    py::list layers, errors;
    for (std::int64_t l = 0; l < document.planes().length(); ++l) {
        layers.append(layerArray(document.planes()[l]));
        // A layer without pixel errors gets None, so "errors" stays aligned index for index with
        // "layers".
        const PixelErrors* e = document.pixelErrorsOf(l);
        if (!e) {
            errors.append(py::none());
            continue;
        }
        py::dict planes;
        planes["sigma"] = planeArray(e->sigma);
        planes["count"] = planeArray(e->count);
        planes["flags"] = planeArray(e->flags);
        errors.append(planes);
    }
    py::dict out;
    out["layers"] = layers;
    out["errors"] = errors;
    // A project keeps no panel settings: a document read from it starts from the defaults.
    out["settings"] = settingsOf(DocumentSettings{});
    // Both branches are wrapped as py::object so the conditional has one type; "fault" is None
    // when the read reported none.
    out["fault"] = fault.empty() ? py::object(py::none()) : py::object(py::str(fault));
    return out;
}

// "Connect" on a series of 8-bit exposures, as `fringel-cli connect` does, without a project.
py::dict connect(const py::list& files, const std::string& channel, int timeIndex, int cutoffLow,
                 int cutoffTop, const py::object& trim, const py::object& median) {
    // An empty list is refused here, before names.front() is used below.
    if (files.empty()) throw py::value_error("connect: no exposure files given");
    ConnectSettings settings;
    const std::optional<ColorOrder> order = colorOrderNamed(channel, true);
    if (!order)
        throw py::value_error("connect: unknown channel '" + channel +
                              "' (red, green, blue or rgb)");
    settings.colorOrder = *order;
    for (const int level : {cutoffLow, cutoffTop})
        if (level < 0 || level > 255)
            throw py::value_error("connect: the cut-off band's levels are 0 to 255, not " +
                                  std::to_string(level));
    settings.band = {cutoffLow, cutoffTop};
    if (!trim.is_none()) {
        const auto r = trim.cast<std::vector<int>>();
        if (r.size() != 4) throw py::value_error("connect: trim is (x, y, width, height)");
        // The lambda captures the four values by copy, so the region it returns does not depend on
        // this function's vector.
        settings.trimming = [r] { return Region{r[0], r[1], r[2], r[3]}; };
    }
    // With None, the median setting keeps its default; a radius from 0 to 100 turns it on.
    if (!median.is_none()) {
        const int radius = median.cast<int>();
        if (radius < 0 || radius > 100)
            throw py::value_error("connect: the median's radius is 0 to 100, not " +
                                  std::to_string(radius));
        settings.medianInCalculations = true;
        settings.medianRadius = radius;
    }
    std::vector<std::string> names;
    // Every path is checked for existence before the document opens any of them.
    for (const py::handle f : files)
        names.push_back(pathOf(f, true));

    SilentHost host;
    ImageDocument document(host);
    NoOpenWindow window(document);
    // The optional lets the outcome made inside the lock-free block be read after that block
    // closes.
    std::optional<Refusable<ConnectOutcome>> outcome;
    {
        py::gil_scoped_release free;
        const CoreTimer timer;
        (void)openFiles(document, window, names, exposureSeriesKind(names), names.front());
        const auto exposures = static_cast<int>(document.bufferBitmaps().length());
        if (const std::string refusal = shutterTableRefusal(exposures, timeIndex); !refusal.empty())
            throw FringelError(refusal);
        settings.timeIndex = timeIndex;
        outcome.emplace(SeriesConnector(host).connect(document, settings));
    }
    raisePendingSignals();
    if (outcome->refused()) throw py::value_error(outcome->refusal().message);
    py::dict out;
    // The connect's result is read as the document's last layer.
    out["layer"] = layerArray(document.planes()[document.planes().length() - 1]);
    out["noSampleAbove"] = (*outcome)->noSampleAbove;
    out["noSampleBelow"] = (*outcome)->noSampleBelow;
    return out;
}

py::dict simulate(float period, float diameter, int angle, int spacing) {
    TrapeziumInput input;
    input.period = period;
    input.diameter = diameter;
    input.angleDegrees = angle;
    input.spacing = spacing;
    if (const std::string refusal = trapeziumInputRefusal(input); !refusal.empty())
        throw py::value_error("simulate: " + refusal);
    TrapeziumModel model;
    {
        py::gil_scoped_release free;
        model = computeTrapeziumModel(input);
    }
    // The grid is cells x cells, taking the outer length of intensities for both axes; row p of
    // the array is intensities[p].
    const auto cells = static_cast<py::ssize_t>(model.intensities.length());
    py::array_t<float> grid({cells, cells});
    float* data = grid.mutable_data();
    for (py::ssize_t p = 0; p < cells; ++p)
        for (py::ssize_t q = 0; q < cells; ++q)
            data[p * cells + q] = model.intensities[p][q];
    const TrapeziumParameters& t = model.parameters;
    py::dict out;
    out["f"] = t.f;
    out["g"] = t.g;
    out["b0"] = t.b0;
    out["a0"] = t.a0;
    out["c"] = t.c;
    out["originIntensity"] = model.originIntensity;
    out["intensities"] = grid;
    return out;
}

} // namespace

void addProject(py::module_& m) {
    m.def("_read_project", &readProject);
    m.def("_connect", &connect);
    m.def("_simulate", &simulate);
}

} // namespace fringel::python
