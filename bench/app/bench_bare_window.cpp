// The yardstick for qrgen's start: a bare Qt window showing a Chinese label,
// nothing else. bench_first_map starts it the way it starts qrgen.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("二维码生成器"));
    label.resize(600, 324);
    label.show();
    return app.exec();
}
