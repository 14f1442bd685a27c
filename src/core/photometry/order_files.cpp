#include "photometry/order_files.h"

#include "base/number_text.h"

namespace fringel {

std::string orderTableCsv(const OrderTable& table) {
    std::string out = "m,n,x,y,energy,sigma,background,ratio,ratioSigma,flags\n";
    for (const OrderRow& row : table.rows) {
        std::string flags;
        for (const std::string& name : orderFlagNames(row.flags))
            flags += (flags.empty() ? "" : ";") + name;
        for (const double v : {row.m, row.n, row.x, row.y, row.energy.energy, row.energy.sigma,
                               row.energy.background.level, row.ratio, row.ratioSigma})
            out += exactNumber(v) + ",";
        out += flags + "\n";
    }
    return out;
}

std::string orderTableJson(const OrderTable& table) {
    const Lattice& l = table.lattice;
    const auto pair = [](Vector2 v) {
        return "[" + exactNumber(v.x) + ", " + exactNumber(v.y) + "]";
    };
    std::string out = "{\"lattice\": {\"origin\": " + pair(l.origin) + ", \"a\": " + pair(l.a) +
                      ", \"b\": " + pair(l.b) + "}, \"orders\": [";
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const OrderRow& row = table.rows[i];
        std::string flags;
        for (const std::string& name : orderFlagNames(row.flags))
            flags += (flags.empty() ? "\"" : ", \"") + name + "\"";
        out += (i ? ", " : "") + std::string("{\"m\": ") + exactNumber(row.m) +
               ", \"n\": " + exactNumber(row.n) + ", \"x\": " + exactNumber(row.x) +
               ", \"y\": " + exactNumber(row.y) +
               ", \"energy\": " + exactNumber(row.energy.energy) +
               ", \"sigma\": " + exactNumber(row.energy.sigma) +
               ", \"background\": " + exactNumber(row.energy.background.level) +
               ", \"ratio\": " + exactNumber(row.ratio) +
               ", \"ratioSigma\": " + exactNumber(row.ratioSigma) + ", \"flags\": [" + flags + "]}";
    }
    return out + "]}\n";
}

} // namespace fringel
