// screen-grab: saves one X window's picture as a PNG file, for the README's screenshot.
//
// Usage: screen-grab WINDOW-ID FILE.png   (the window id as xdotool prints it, in decimal)

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    bool isNumber = false;
    const WId window = arguments.size() == 3 ? arguments[1].toULongLong(&isNumber) : 0;
    if (!isNumber) {
        std::fputs("usage: screen-grab WINDOW-ID FILE.png\n", stderr);
        return 2;
    }
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(window);
    if (picture.isNull() || !picture.save(arguments[2], "PNG")) {
        std::fprintf(stderr, "screen-grab: could not grab window %llu into %s\n",
                     static_cast<unsigned long long>(window), qPrintable(arguments[2]));
        return 1;
    }
    return 0;
}
