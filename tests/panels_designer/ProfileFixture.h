#pragma once
// A profile of its own in a temporary folder, kept by an application object
// under the program's registry key.
#include "framework/WinApp.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class DesignerProfileTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    m_app = std::make_unique<CWinApp>(QStringLiteral("Velmora"));
    m_app->SetRegistryKey(QStringLiteral("Pelmont200607"));
  }
  static QSettings Profile() { return QSettings(QStringLiteral("Pelmont200607"), QStringLiteral("Velmora")); }

  QTemporaryDir m_dir;
  std::unique_ptr<CWinApp> m_app;
};
