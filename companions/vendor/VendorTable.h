#pragma once
// The vendors the hardware page can name: their keys, the text on their marks, their home pages and
// the words, model patterns and Chinese names by which product texts mention them.
//
// One table feeds the key and address library (Kestrix2.dll) and the mark generator whose pictures
// go into Kestrix1.dll, so every key that can be handed out has a picture.
//
// Pattern language (`patterns`, alternatives separated by '|'):
// - ASCII words, lower case, matched case-insensitively against the whole words of a text (a word is
//   a run of ASCII letters and digits; anything else separates words). Several words separated by
//   a blank must follow one another ("western digital", "hl dt st" for "HL-DT-ST").
// - In a word, '#' stands for one digit, '@' for one letter, '$' for one hexadecimal digit, and a
//   trailing '*' for any rest of the word ("st#*" is "ST2000DM008", not "STRIX").
// - A pattern starting with '=' matches only when the text consists of exactly those words: three-
//   letter display maker codes that are also common words elsewhere ("GSM") count only alone.
// - A pattern holding non-ASCII bytes (a Chinese name) matches anywhere in the text, as it is.
#include <string_view>

namespace tessel::vendor {

struct VendorEntry {
    std::string_view key;       // lower-case ASCII letters and digits
    std::string_view markName;  // the text set on the vendor's mark
    std::string_view url;       // the vendor's public home page
    std::string_view patterns;
};

// Order matters only between two patterns of equal length that match at the same place.
inline constexpr VendorEntry kVendors[] = {
    // Processors.
    {"intel", "INTEL", "https://www.intel.com/",
     "intel|英特尔|pentium|celeron|xeon|centrino|iris|ssdpe*|ssdsc*|ax1##|ax2##|ax4##|wireless ac ####"},
    {"amd", "AMD", "https://www.amd.com/",
     "amd|advanced micro devices|超威半导体|radeon|ryzen|athlon|threadripper|epyc|ati"},
    {"zhaoxin", "ZHAOXIN", "https://www.zhaoxin.com/", "zhaoxin|兆芯"},

    // Boards and graphics cards.
    {"asus", "ASUS", "https://www.asus.com/", "asus|asustek|华硕|rog|tuf|aus"},
    {"asrock", "ASROCK", "https://www.asrock.com/", "asrock|华擎"},
    {"gigabyte", "GIGABYTE", "https://www.gigabyte.com/", "gigabyte|giga byte|技嘉|aorus|gbt"},
    {"msi", "MSI", "https://www.msi.com/", "msi|micro star|微星"},
    {"biostar", "BIOSTAR", "https://www.biostar.com.tw/", "biostar|映泰"},
    {"supermicro", "SUPERMICRO", "https://www.supermicro.com/", "supermicro|super micro|超微"},
    {"colorful", "COLORFUL", "https://www.colorful.cn/", "colorful|七彩虹|igame"},
    {"maxsun", "MAXSUN", "https://www.maxsun.com.cn/", "maxsun|铭瑄"},
    {"nvidia", "NVIDIA", "https://www.nvidia.com/", "nvidia|英伟达|geforce|quadro|gtx|rtx|nvs"},
    {"sapphire", "SAPPHIRE", "https://www.sapphiretech.com/", "sapphire|蓝宝石"},
    {"zotac", "ZOTAC", "https://www.zotac.com/", "zotac|索泰"},
    {"galax", "GALAX", "https://www.galax.com/", "galax|kfa2|影驰"},

    // Computer makers.
    {"lenovo", "LENOVO", "https://www.lenovo.com/",
     "lenovo|联想|thinkpad|thinkcentre|thinkbook|ideapad|ideacentre|len"},
    {"dell", "DELL", "https://www.dell.com/", "dell|戴尔|alienware|inspiron|latitude|optiplex|vostro|xps|del"},
    {"hp", "HP", "https://www.hp.com/",
     "hp|hewlett packard|惠普|pavilion|elitebook|probook|zbook|elitedesk|prodesk|omen|hpq|hwp|hpn"},
    {"acer", "ACER", "https://www.acer.com/", "acer|宏碁|aspire|travelmate|extensa|acr"},
    {"apple", "APPLE", "https://www.apple.com/", "apple|苹果|macbook|imac|=app|app $$$$"},
    {"huawei", "HUAWEI", "https://www.huawei.com/", "huawei|华为|matebook|hwv"},
    {"xiaomi", "XIAOMI", "https://www.mi.com/", "xiaomi|小米|redmibook|redmi|timi|xmi"},
    {"sony", "SONY", "https://www.sony.com/", "sony|索尼|vaio|optiarc|sny"},
    {"toshiba", "TOSHIBA", "https://www.global.toshiba/", "toshiba|东芝|dt01*|mq0#*|mg0#*|md0#*|hdw@###*|tsb"},
    {"samsung", "SAMSUNG", "https://www.samsung.com/",
     "samsung|三星|tsstcorp|mz|mz#*|mzv*|mzn*|mzq*|mzp*|k4@*|m471*|m378*|m393*|m474*|m425*|m323*|sam|sdc"},
    {"microsoft", "MICROSOFT", "https://www.microsoft.com/", "microsoft|微软|surface|lifecam"},
    {"hasee", "HASEE", "https://www.hasee.com/", "hasee|神舟"},

    // Memory.
    {"kingston", "KINGSTON", "https://www.kingston.com/",
     "kingston|金士顿|hyperx|khx*|kf#*|kvr#*|kcp#*|9905*|sa400*|snv#*|skc#*"},
    {"hynix", "SK HYNIX", "https://www.skhynix.com/", "hynix|skhynix|海力士|hma*|hmt*|hmcg*|hfs###*|hfm###*"},
    {"micron", "MICRON", "https://www.micron.com/", "micron|美光|镁光|mta*|mt##@*|mtfd*"},
    {"crucial", "CRUCIAL", "https://www.crucial.com/", "crucial|英睿达|ballistix|ct#*"},
    {"corsair", "CORSAIR", "https://www.corsair.com/", "corsair|海盗船|cm@#*|cm@@#*"},
    {"gskill", "G.SKILL", "https://www.gskill.com/", "gskill|g skill|芝奇|f# ####@*"},
    {"adata", "ADATA", "https://www.adata.com/", "adata|a data|威刚|xpg|ax#u*|ad#u*"},
    {"teamgroup", "TEAMGROUP", "https://www.teamgroupinc.com/", "teamgroup|team group|t force|tforce|十铨"},

    // Disks and optical drives.
    {"seagate", "SEAGATE", "https://www.seagate.com/", "seagate|希捷|maxtor|st#*"},
    {"wd", "WD", "https://www.westerndigital.com/", "wd|wdc|western digital|西部数据|wd#*|wds#*"},
    {"hitachi", "HITACHI", "https://www.hitachi.com/", "hitachi|hgst|日立|hts#*|hds#*|hua#*|hus#*|hdt#*"},
    {"sandisk", "SANDISK", "https://www.sandisk.com/", "sandisk|闪迪|sdssd*"},
    {"kioxia", "KIOXIA", "https://www.kioxia.com/", "kioxia|铠侠|kbg#*|kxg#*|thnsn*|thnsf*"},
    {"liteon", "LITE-ON", "https://www.liteon.com/", "liteon|lite on|建兴|plds"},
    {"pioneer", "PIONEER", "https://global.pioneer/", "pioneer"},

    // Displays and panels.
    {"lg", "LG", "https://www.lg.com/", "lg|lge|乐金|hl dt st|hldtst|lgc|lgd|=gsm|gsm $$$$"},
    {"philips", "PHILIPS", "https://www.philips.com/", "philips|飞利浦|phl"},
    {"aoc", "AOC", "https://www.aoc.com/", "aoc"},
    {"benq", "BENQ", "https://www.benq.com/", "benq|明基|bnq"},
    {"viewsonic", "VIEWSONIC", "https://www.viewsonic.com/", "viewsonic|优派|vsc"},
    {"auo", "AUO", "https://www.auo.com/", "auo|au optronics|友达"},
    {"boe", "BOE", "https://www.boe.com/", "boe|京东方"},
    {"innolux", "INNOLUX", "https://www.innolux.com/", "innolux|群创|chimei|chi mei|cmn|cmo"},

    // Network and sound.
    {"realtek", "REALTEK", "https://www.realtek.com/", "realtek|瑞昱|rtl#*|alc#*"},
    {"broadcom", "BROADCOM", "https://www.broadcom.com/", "broadcom|博通|netxtreme|bcm#*"},
    {"qualcomm", "QUALCOMM", "https://www.qualcomm.com/", "qualcomm|高通|atheros|qca#*|ar9###*|ar8###*"},
    {"marvell", "MARVELL", "https://www.marvell.com/", "marvell|美满电子|yukon|88e#*|88se#*"},
    {"mediatek", "MEDIATEK", "https://www.mediatek.com/", "mediatek|联发科|ralink|mt7###*"},
    {"tplink", "TP-LINK", "https://www.tp-link.com/", "tplink|tp link|普联"},
    {"creative", "CREATIVE", "https://www.creative.com/", "creative|创新科技|sound blaster|soundblaster"},
    {"cmedia", "C-MEDIA", "https://www.cmedia.com.tw/", "cmedia|c media|骅讯|cmi8###*|cm1##*"},

    // Batteries and cameras.
    {"simplo", "SIMPLO", "https://www.simplo.com.tw/", "simplo|新普|smp"},
    {"panasonic", "PANASONIC", "https://www.panasonic.com/", "panasonic|松下|matshita|sanyo"},
    {"chicony", "CHICONY", "https://www.chicony.com.tw/", "chicony|群光"},
    {"logitech", "LOGITECH", "https://www.logitech.com/", "logitech|罗技"},

    // Virtual machines, whose "hardware" the page names like any other.
    {"qemu", "QEMU", "https://www.qemu.org/", "qemu"},
};

}  // namespace tessel::vendor
