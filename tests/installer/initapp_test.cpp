#include <cstdlib>

#include "InstallerTestSupport.h"
#include "installer/uInItApp.h"

namespace {

// The variable is removed before and after each test, so neither the caller's environment nor an
// earlier test decides what StopIIS does.
class InitApp : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        ::unsetenv("QO_WEBSERVER_STOP_COMMAND");
    }
    void TearDown() override {
        ::unsetenv("QO_WEBSERVER_STOP_COMMAND");
        InstallerTest::TearDown();
    }
};

TEST_F(InitApp, BannerAndWelcomeText) {
    TInItApp app(Context);
    app.WelcomeUser();
    EXPECT_EQ(
        Output(),
        "\n======================================\n         ZANTRO INSTALLER\n"
        "======================================\n  \n"
        "Welcome to the Zantro Installer for Zantro products.\n"
        "This tool allows you to seamlessly integrate plugins,releases with your Zantro ecosystem, extending "
        "its functionality to suit your needs.\n\n"
        "Get started by following the prompts to configure your settings and select the plugins or releases "
        "you wish to install.For assistance, type'h' or 'help' for a list of available options.\n\n"
        "Lets Enhance your Zantro experience together!\n\n");
}

TEST_F(InitApp, WebServerIsNeverReportedRunningAndAStopNeedsACommand) {
    EXPECT_FALSE(IsIISRunning());
    EXPECT_FALSE(StopIIS());
    EXPECT_NE(Output().find("QO_WEBSERVER_STOP_COMMAND"), std::string::npos);
    ::setenv("QO_WEBSERVER_STOP_COMMAND", "true", 1);
    // The result follows the command's exit status: true ends with 0, false with 1, and a program
    // that does not exist counts as a failed stop.
    EXPECT_TRUE(StopIIS());
    ::setenv("QO_WEBSERVER_STOP_COMMAND", "false", 1);
    EXPECT_FALSE(StopIIS());
    ::setenv("QO_WEBSERVER_STOP_COMMAND", "/nonexistent/stop-web", 1);
    EXPECT_FALSE(StopIIS());
}

TEST_F(InitApp, UpperAndLowerYStopTheServer) {
    ::setenv("QO_WEBSERVER_STOP_COMMAND", "true", 1);
    for (const char* answer : {"Y\n", "y\n"}) {
        Input(answer);
        TInItApp app(Context);
        // Zero takes out the wait after the stop, which would only slow the test down.
        app.StopWaitSeconds = 0;
        app.InstructionBeforeStart();
        EXPECT_NE(Output().find("Stopping IIS.\nIIS is stopped.\n"), std::string::npos) << Output();
    }
}

TEST_F(InitApp, AStopThatCannotBeRequestedIsNotReportedAsDone) {
    Input("y\n");
    TInItApp app(Context);
    app.StopWaitSeconds = 0;
    // The fixture has removed the stop command, so the answer y leads to a request that fails.
    app.InstructionBeforeStart();
    EXPECT_EQ(Output().find("IIS is stopped."), std::string::npos);
    EXPECT_NE(Output().find("Unable to stop IIS,Please stop and then continue\n"), std::string::npos);
}

TEST_F(InitApp, YesIsNeitherAnswerAndLeadsToTheSecondPrompt) {
    // Only the single letter counts, so yes does not stop the server; maybe then answers the
    // second prompt, and the installer goes on.
    Input("yes\nmaybe\n");
    TInItApp app(Context);
    app.InstructionBeforeStart();
    const std::string out = Output();
    EXPECT_NE(out.find("manually.\n\nVuVurizuruv> \nVuVurizuruv> IIS Status : Stopped\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("Stopping IIS."), std::string::npos);
}

TEST_F(InitApp, NoAndConfirmedGoesOn) {
    Input("n\ny\n");
    TInItApp app(Context);
    app.InstructionBeforeStart();
    EXPECT_NE(Output().find("Press 'Y' to continue or 'N' to skip.\nVuVurizuruv> \n"), std::string::npos);
}

TEST_F(InitApp, NoTwiceAbortsTheInstallation) {
    Input("n\nn\n");
    TInItApp app(Context);
    // The method ends the process, so EXPECT_EXIT runs it in a child process and checks for exit
    // code 1 there.
    EXPECT_EXIT(app.InstructionBeforeStart(), ::testing::ExitedWithCode(1), "");
}

}  // namespace
