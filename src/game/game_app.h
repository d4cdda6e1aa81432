// The game application: owns every game object for the whole run, checks
// the instance and the install, starts the game up, runs the frame loop with
// the application keys and menu commands, and shuts down writing its data.
#pragma once

#include <memory>
#include <string>

#include "host/system/install_info.h"
#include "host/system/instance_lock.h"
#include "platform/app/tov_app.h"

class CArchive;
class CDirectDrawSurface;
class CGameMain;
class CTextRenderer;
class CSoundManager;
class CGameSystem;
class CMesWinDraw;
class CAlphaCEffect;
class CBlindEffect;
class CCircleEffect;
class CCrossEffect;
class CCross2Effect;
class CNoiseCEffect;
class CScrollEffect;
class CScroll2Effect;
class CWaterEffect;
class CWhirlEffect;
class CZoomEffect;
class CZoomREffect;
class CRasterEffect;
class CImageCrossEffect;
class CImageCross2Effect;
class CBlurEffect;
class CBlur2Effect;
class CPatternEffect;
class CRotateEffect;
class CShakeEffect;
class CRainEffect;
class CSnowEffect;
class CLeafEffect;
class CInstantChangeEffect;
class CDxShowMovie;
class CMciMovie;
class CNameTable;
class CWaitScene;
class CTrainingCommandWindow;
class CDateDisplay;
class CTitleScreen;
class CSystemScreen;
class CConfirmScene;
class CSaveLoadScreen;
class CExtraData;
class CExtraScreen;
class CExtraGallery;

class CGameApp : public CTOVApp {
public:
    // The frame after which the converters' libraries are loaded ahead, for a
    // game whose sounds need them: the start is over by then.
    static constexpr int kFramesBeforeCodecsAhead = 10;
    CGameApp();
    ~CGameApp() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    int Run() override;

    // 1: this is the only copy; 0: another copy runs; -1: the launcher runs
    // (its box shown) or the lock folder cannot be used (box and log line
    // shown), so that nothing can tell whether another copy runs.
    int CheckSingleInstance();
    int ReadInstallInfo(int fromRegistry);
    int CheckFileExists(const char* fileName);
    int OpenArchives();
    int Shutdown();

    int GetScreenWidth() const { return m_nGameWidth; }
    int GetScreenHeight() const { return m_nGameHeight; }
    void SetEffectRunning(int value) { m_bEffectRunning = value; }
    int IsEffectRunning() const { return m_bEffectRunning; }
    void BringToFront(HWND window);

    int RequestExit();
    int QuitNow();
    int EnableMenuCommand(UINT id, int enable);
    void SetReturnMenuText(const char* cp932);
    void SetFullScreen(int on);
    int IsScreenBusy();
    void FlushInput();

    void PlayBgm(const char* fileName, int loop, int restart);
    void StopBgm();
    void PlayVoice(const char* fileName, int loop, int restart);
    void StopVoice();
    void StopSe();
    void FadeOutBgm();
    int IsBgmPlaying();

    int GetMenuMode() const { return m_bMenuMode; }
    void SetMenuMode(int value) { m_bMenuMode = value; }
    int GetSkipMovies() const { return m_bSkipMovies; }
    int IsExitRequested() const { return m_bExitRequested; }
    const std::string& GetInstallFolder() const { return m_strInstallFolder; }
    const std::string& GetSaveKey() const { return m_strSaveKey; }

    CDirectDrawSurface* GetWorkSurface1() { return m_pWork1; }
    CDirectDrawSurface* GetWorkSurface2() { return m_pWork2; }
    CGameMain* GetGameMain() { return m_pGameMain; }
    CTextRenderer* GetTextRenderer() { return m_pTextRenderer; }
    CSoundManager* GetGameSoundManager() { return m_pSoundManager; }
    CGameSystem* GetGameSystem() { return m_pGameSystem; }
    CMesWinDraw* GetMesWinDraw() { return m_pMesWinDraw; }
    CConfirmScene* GetConfirmScene() { return m_pConfirm; }
    CTitleScreen* GetTitleScreen() { return m_pTitle; }
    CExtraGallery* GetExtraGallery() { return m_pExtraGallery; }
    CExtraScreen* GetExtraScreen() { return m_pExtraScreen; }
    CExtraData* GetExtraData() { return m_pExtraData; }
    CWaitScene* GetWaitScene() { return m_pWait; }
    // The script's, the scene's and most screens' cross-fade; the extras
    // screens have one of their own.
    CCrossEffect* GetCrossEffect() { return m_pCross; }
    CCrossEffect* GetExtraCrossEffect() { return m_pExtraCross; }
    CCross2Effect* GetCross2Effect() { return m_pCross2; }
    CAlphaCEffect* GetAlphaCEffect() { return m_pAlphaC; }
    CBlindEffect* GetBlindEffect() { return m_pBlind; }
    CCircleEffect* GetCircleEffect() { return m_pCircle; }
    CNoiseCEffect* GetNoiseCEffect() { return m_pNoiseC; }
    CScrollEffect* GetScrollEffect() { return m_pScroll; }
    CScroll2Effect* GetScroll2Effect() { return m_pScroll2; }
    CWaterEffect* GetWaterEffect() { return m_pWater; }
    CWhirlEffect* GetWhirlEffect() { return m_pWhirl; }
    CZoomEffect* GetZoomEffect() { return m_pZoom; }
    CZoomREffect* GetZoomREffect() { return m_pZoomR; }
    CRasterEffect* GetRasterEffect() { return m_pRaster; }
    CImageCrossEffect* GetImageCrossEffect() { return m_pImageCross; }
    CImageCross2Effect* GetImageCross2Effect() { return m_pImageCross2; }
    CBlurEffect* GetBlurEffect() { return m_pBlur; }
    CBlur2Effect* GetBlur2Effect() { return m_pBlur2; }
    CPatternEffect* GetPatternEffect() { return m_pPattern; }
    CRotateEffect* GetRotateEffect() { return m_pRotate; }
    CShakeEffect* GetShakeEffect() { return m_pShake; }
    CInstantChangeEffect* GetInstantChangeEffect() { return m_pInstantChange; }
    CDateDisplay* GetDateDisplay() { return m_pDate; }
    CTrainingCommandWindow* GetTrainingCommandWindow() { return m_pTraining; }
    CRainEffect* GetRainEffect() { return m_pRain; }
    CSnowEffect* GetSnowEffect() { return m_pSnow; }
    CLeafEffect* GetLeafEffect() { return m_pLeaf; }
    CSystemScreen* GetSystemScreen() { return m_pSystem; }
    CSaveLoadScreen* GetSaveLoadScreen() { return m_pSaveLoad; }
    CDxShowMovie* GetDxShowMovie() { return m_pDxShowMovie; }
    CMciMovie* GetMciMovie() { return m_pMciMovie; }
    CNameTable* GetNameTable() { return m_pNameTable; }
    CArchive* GetScriptArchive() { return m_pScriptArc; }
    CArchive* GetPictureArchive() { return m_pPictArc; }
    CArchive* GetBgmArchive() { return m_pBgmArc; }
    CArchive* GetSeArchive() { return m_pSeArc; }
    CArchive* GetVoiceArchive() { return m_pVoiceArc; }

    // The game's path of a file under the install folder (CP932, game form).
    std::string InstallPath(const char* name) const;

private:
    void ToggleFullScreen();
    void ReturnToTitleByKey();
    void ReturnToTitleByMenu();
    void OnCommand(UINT id);
    bool MoviePlaying();
    int ReadSettingIni();

    int32_t m_bSkipMovies;
    // Whether the sound archives hold sounds that need the converters.
    bool m_bCodecsAhead = false;
    CDirectDrawSurface* m_pWork1;
    CDirectDrawSurface* m_pWork2;
    int32_t m_bMenuMode;
    std::unique_ptr<host::InstanceLock> m_pInstanceLock;
    std::string m_strInstallFolder;
    int32_t m_bDataReady;
    int32_t m_bEffectRunning;

    CGameMain* m_pGameMain;
    CTextRenderer* m_pTextRenderer;
    CSoundManager* m_pSoundManager;
    CGameSystem* m_pGameSystem;
    CMesWinDraw* m_pMesWinDraw;
    CAlphaCEffect* m_pAlphaC;
    CBlindEffect* m_pBlind;
    CCircleEffect* m_pCircle;
    CCrossEffect* m_pExtraCross;
    CCrossEffect* m_pCross;
    CCross2Effect* m_pCross2;
    CNoiseCEffect* m_pNoiseC;
    CScrollEffect* m_pScroll;
    CScroll2Effect* m_pScroll2;
    CWaterEffect* m_pWater;
    CWhirlEffect* m_pWhirl;
    CZoomEffect* m_pZoom;
    CZoomREffect* m_pZoomR;
    CRasterEffect* m_pRaster;
    CImageCrossEffect* m_pImageCross;
    CImageCross2Effect* m_pImageCross2;
    CBlurEffect* m_pBlur;
    CBlur2Effect* m_pBlur2;
    CPatternEffect* m_pPattern;
    CRotateEffect* m_pRotate;
    CShakeEffect* m_pShake;
    CRainEffect* m_pRain;
    CSnowEffect* m_pSnow;
    CLeafEffect* m_pLeaf;
    CInstantChangeEffect* m_pInstantChange;
    CDxShowMovie* m_pDxShowMovie;
    CMciMovie* m_pMciMovie;
    CArchive* m_pScriptArc;
    CArchive* m_pPictArc;
    CArchive* m_pBgmArc;
    CArchive* m_pSeArc;
    CArchive* m_pVoiceArc;
    CNameTable* m_pNameTable;
    CWaitScene* m_pWait;
    CTrainingCommandWindow* m_pTraining;
    CDateDisplay* m_pDate;
    CTitleScreen* m_pTitle;
    CSystemScreen* m_pSystem;
    CConfirmScene* m_pConfirm;
    CSaveLoadScreen* m_pSaveLoad;
    CExtraData* m_pExtraData;
    CExtraScreen* m_pExtraScreen;
    CExtraGallery* m_pExtraGallery;

    int32_t m_nGameWidth;
    int32_t m_nGameHeight;
    uint32_t m_dwInstallType;
    std::string m_strMediaType, m_strPictArc, m_strScriptArc, m_strBgmArc, m_strVoiceArc, m_strSeArc;
    std::string m_strArchiveKey, m_strSaveKey, m_strKidokuKey;
    std::string m_strBgmName;
    std::string m_strVoiceName;
    int32_t m_bExitRequested;
    int32_t m_nExitAnswer = 1;
};

// The game application, reached through the engine's application pointer.
CGameApp* GetGameApp();

// The program entry's work: returns the process's exit code.
int GameMain(const char* commandLine);

// "/USEDIB" or "-USEDIB" anywhere in the command line, exact case.
int WantsGdiMode(const std::string& commandLine);
