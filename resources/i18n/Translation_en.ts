<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AccountPlaceholder</name>
    <message>
        <source>用户</source>
        <translation>user</translation>
    </message>
</context>
<context>
    <name>DownloadCustomItem</name>
    <message>
        <source>下载失败：</source>
        <translation>Download failed: </translation>
    </message>
    <message>
        <source>停止</source>
        <translation>stop</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Download</translation>
    </message>
</context>
<context>
    <name>DownloadCustomItemClass</name>
    <message>
        <source>DownloadCustomItem</source>
        <translation>DownloadCustomItem</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>PushButton</source>
        <translation>PushButton</translation>
    </message>
</context>
<context>
    <name>DownloadListOBJ</name>
    <message>
        <source>无法保存文件：%1</source>
        <translation>Cannot save the file: %1</translation>
    </message>
</context>
<context>
    <name>DownloadTool</name>
    <message>
        <source>下载地址无效：%1</source>
        <translation>Invalid download address: %1</translation>
    </message>
    <message>
        <source>下载服务尚未配置（%1）</source>
        <translation>The download service is not configured (%1)</translation>
    </message>
    <message>
        <source>无法创建文件夹：%1</source>
        <translation>Cannot create the folder: %1</translation>
    </message>
    <message>
        <source>无法写入文件：%1</source>
        <translation>Cannot write the file: %1</translation>
    </message>
    <message>
        <source>重定向次数过多</source>
        <translation>Too many redirects</translation>
    </message>
    <message>
        <source>文件不完整：收到 %1 字节，应为 %2 字节</source>
        <translation>Incomplete file: received %1 bytes of %2</translation>
    </message>
    <message>
        <source>无法保存文件：%1</source>
        <translation>Cannot save the file: %1</translation>
    </message>
    <message>
        <source>服务器答复：%1 %2</source>
        <translation>The server replied: %1 %2</translation>
    </message>
</context>
<context>
    <name>GeneralSetting</name>
    <message>
        <source>简体中文</source>
        <translation>Simplified Chinese</translation>
    </message>
    <message>
        <source>英文</source>
        <translation>English</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>hint</translation>
    </message>
    <message>
        <source>重启软件，语言设置生效</source>
        <translation>Restart the software and the language setting will take effect</translation>
    </message>
</context>
<context>
    <name>GeneralSettingClass</name>
    <message>
        <source>GeneralSetting</source>
        <translation>GeneralSetting</translation>
    </message>
    <message>
        <source>自动保存工程</source>
        <translation>Automatically save projects</translation>
    </message>
    <message>
        <source>软件语言</source>
        <translation>Software language</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>主页</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>项目列表</source>
        <translation>Project List</translation>
    </message>
    <message>
        <source>更多软件</source>
        <translation>More software</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Setting</translation>
    </message>
    <message>
        <source>用户</source>
        <translation>user</translation>
    </message>
    <message>
        <source>LQXOCR</source>
        <translation>LQXOCR</translation>
    </message>
    <message>
        <source>蓝杉字幕提取</source>
        <translation>LQX Subtitle Extractor</translation>
    </message>
    <message>
        <source>电脑卡！试试在线提取</source>
        <translation>Computer too slow? Try online extraction!</translation>
    </message>
    <message>
        <source>版本:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>菜单</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>联系我们</source>
        <translation>Contact us</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>关于软件</source>
        <translation>About the software</translation>
    </message>
    <message>
        <source>蓝杉视频字幕提取(LQX OCR)</source>
        <translation>LQX OCR</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>正在运行！确定要关闭吗？</source>
        <translation>Running! Are you sure you want to close?</translation>
    </message>
</context>
<context>
    <name>ModelStorage</name>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>识别引擎正忙，请稍后再试</source>
        <translation>The recognition engine is busy, please try again later</translation>
    </message>
</context>
<context>
    <name>MyAppleOCRUtils</name>
    <message>
        <source>AppleOCR(光学识别)</source>
        <translation>AppleOCR (Optical Recognition)</translation>
    </message>
</context>
<context>
    <name>MyIdentification_engine</name>
    <message>
        <source>自动</source>
        <translation>auto</translation>
    </message>
</context>
<context>
    <name>MyPPOCRUtils</name>
    <message>
        <source>PaddleOCR(光学识别)</source>
        <translation>PaddleOCR (Optical Identification)</translation>
    </message>
    <message>
        <source>跟模型相关</source>
        <translation>Related to the model</translation>
    </message>
</context>
<context>
    <name>MyWhisperUtils</name>
    <message>
        <source>Whisper模型CPU+GPU(声学识别)</source>
        <translation>WhisperCPU+GPU(Acoustic identification)</translation>
    </message>
</context>
<context>
    <name>My_video_subORC</name>
    <message>
        <source>识别引擎正忙，请稍后再试</source>
        <translation>The recognition engine is busy, please try again later</translation>
    </message>
    <message>
        <source>Whisper模型(声学识别)</source>
        <translation>Whisper(Acoustic identification)</translation>
    </message>
    <message>
        <source>未配置好</source>
        <translation>is not ready yet</translation>
    </message>
    <message>
        <source>是否去配置</source>
        <translation>Whether to jump to the setting page for setting</translation>
    </message>
    <message>
        <source>PaddleOCR模型(光学识别)</source>
        <translation>PaddleOCR model (optical recognition)</translation>
    </message>
    <message>
        <source>配置完成重新添加文件</source>
        <translation>The configuration is complete and the files are added again</translation>
    </message>
    <message>
        <source>原文字数统计</source>
        <translation>Original word count</translation>
    </message>
    <message>
        <source>预估消耗积分</source>
        <translation>Estimated consumption points</translation>
    </message>
</context>
<context>
    <name>PPOCRSettingQtWidgetsClass</name>
    <message>
        <source>系统自带-简体中文-轻量模型</source>
        <translation>Built-in Lite Model (ZH-S, EN)</translation>
    </message>
    <message>
        <source>系统自带-简体繁体英文日文-轻量模型</source>
        <translation>Built-in Lite Model (ZH-S, ZH-T, EN, JA)</translation>
    </message>
    <message>
        <source>选择保存目录</source>
        <translation>Choose save directory</translation>
    </message>
    <message>
        <source>可加载模型文件夹</source>
        <translation>Loadable model folder</translation>
    </message>
    <message>
        <source>不可加载模型文件夹</source>
        <translation>Unable to load model folder</translation>
    </message>
    <message>
        <source>不可加模型文件夹</source>
        <translation>Model folders cannot be added</translation>
    </message>
</context>
<context>
    <name>PPOCRSettingQtWidgetsClassClass</name>
    <message>
        <source>PPOCRSettingQtWidgetsClass</source>
        <translation>PPOCRSettingQtWidgetsClass</translation>
    </message>
    <message>
        <source>通用</source>
        <translation>General</translation>
    </message>
    <message>
        <source>GPU显卡加速</source>
        <translation>GPU acceleration</translation>
    </message>
    <message>
        <source>显卡硬件位置：</source>
        <translation>Graphics card hardware location:</translation>
    </message>
    <message>
        <source>多张显卡，可以通过任务栏管理器，查看GPU的位置。</source>
        <translation>With several graphics cards, the task manager shows the position of each GPU.</translation>
    </message>
    <message>
        <source>多线程</source>
        <translation>Multithreading</translation>
    </message>
    <message>
        <source>默认识别间隔帧：</source>
        <translation>Default recognition interval frame:</translation>
    </message>
    <message>
        <source>合并识别区(多行字幕并且靠紧谨慎启用)</source>
        <translation>Merge recognition areas (use with care for close multi-line subtitles)</translation>
    </message>
    <message>
        <source>识别区宽度增数：</source>
        <translation>Identification area width increment:</translation>
    </message>
    <message>
        <source>模型存储位置：</source>
        <translation>Model storage location:</translation>
    </message>
    <message>
        <source>选择</source>
        <translation>choose</translation>
    </message>
    <message>
        <source>显示存储位置</source>
        <translation>show storage location</translation>
    </message>
    <message>
        <source>模型设置</source>
        <translation>model settings</translation>
    </message>
    <message>
        <source>模型文件夹选择</source>
        <translation>Model folder selection</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>验证是否可用</source>
        <translation>verify availability</translation>
    </message>
    <message>
        <source>*需要选择正确的模型文件夹才能工作（文件夹里有rec.onnx、cls.onnx、det.onnx、keys.txt四个文件）。
*需要更高精度的模型，在“手动下载模型”中跳转下载更多语言的模型文件。
*苹果系统GPU加速需 macOS ≥14.0，且模型文件夹路径需包含 macOSGPU/rec.mlmodelc, macOSGPU/det.mlmodelc, macOSGPU/keys.txt。
*适合横向的文字识别。
*Win系统GPU加速需要显存4G的独立显卡。</source>
        <translation>*Recognition needs the right model folder (holding the four files rec.onnx, cls.onnx, det.onnx and keys.txt).
*For more accurate models, and models of more languages, go to the download page under &quot;Manually download the model&quot;.
*GPU acceleration on Apple systems needs macOS 14.0 or later and a model folder holding macOSGPU/rec.mlmodelc, macOSGPU/det.mlmodelc and macOSGPU/keys.txt.
*Suited to horizontal text.
*GPU acceleration on Windows needs a graphics card with 4 GB of memory.</translation>
    </message>
    <message>
        <source>自动下载模型</source>
        <translation>Download models automatically</translation>
    </message>
    <message>
        <source>安装教程：下载模型包 -&gt; 刷新-&gt;选择模型文件夹 -&gt; 验证是否可用</source>
        <translation>How to install: download the model package -&gt; Refresh -&gt; choose the model folder -&gt; verify availability</translation>
    </message>
    <message>
        <source>手动下载模型</source>
        <translation>Manually download the model</translation>
    </message>
    <message>
        <source>跳转网页下载</source>
        <translation>Jump to the web page to download</translation>
    </message>
    <message>
        <source>使用教程:
1,到网页下载模型文件包.
2,复制模型文件夹到模型储存位置
3,选择下载的模型文件夹名称 
4,验证模型是否可用</source>
        <translation>How to use:
1, download the model package from the web page.
2, copy the model folder into the model storage location
3, choose the name of the downloaded model folder
4, verify that the model is available</translation>
    </message>
</context>
<context>
    <name>PPOCR_onnx_strategy</name>
    <message>
        <source>rec error:</source>
        <translation>rec error:</translation>
    </message>
    <message>
        <source>det error:</source>
        <translation>det error:</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>去配置</source>
        <translation>to setting</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>该网页服务尚未配置，无法打开：</source>
        <translation>This web service is not configured, so it cannot be opened:</translation>
    </message>
    <message>
        <source>关于软件</source>
        <translation>About the software</translation>
    </message>
    <message>
        <source>版本:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>更多信息</source>
        <translation>More information</translation>
    </message>
</context>
<context>
    <name>SettingSpanelQtWidgetsClassClass</name>
    <message>
        <source>设置</source>
        <translation>Setting</translation>
    </message>
    <message>
        <source>Whisper模型设置</source>
        <translation>Whisper Settung</translation>
    </message>
    <message>
        <source>PaddleOCR设置</source>
        <translation>PaddleOCR settings</translation>
    </message>
    <message>
        <source>通用设置</source>
        <translation>General Settings</translation>
    </message>
</context>
<context>
    <name>TaskListPlaceholder</name>
    <message>
        <source>项目列表</source>
        <translation>Project List</translation>
    </message>
</context>
<context>
    <name>WhisperCPPModelsSettingQtWidgetsClass</name>
    <message>
        <source>选择保存目录</source>
        <translation>Choose save directory</translation>
    </message>
    <message>
        <source>可加载模型</source>
        <translation>Model files are available</translation>
    </message>
    <message>
        <source>不可加载模型</source>
        <translation>Model file not available</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>completed</translation>
    </message>
    <message>
        <source>已经重置Whisper模型加载
</source>
        <translation>Whisper model loading has been reset
</translation>
    </message>
</context>
<context>
    <name>WhisperCPPModelsSettingQtWidgetsClassClass</name>
    <message>
        <source>WhisperCPPModelsSettingQtWidgetsClass</source>
        <translation>WhisperCPPModelsSettingQtWidgetsClass</translation>
    </message>
    <message>
        <source>模型存储位置：</source>
        <translation>Model storage location:</translation>
    </message>
    <message>
        <source>选择</source>
        <translation>choose</translation>
    </message>
    <message>
        <source>显示存储位置</source>
        <translation>show storage location</translation>
    </message>
    <message>
        <source>模型设置</source>
        <translation>model settings</translation>
    </message>
    <message>
        <source>模型选择</source>
        <translation>model selection</translation>
    </message>
    <message>
        <source>加载模型</source>
        <translation>load model</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>验证是否可用</source>
        <translation>verify availability</translation>
    </message>
    <message>
        <source>默认预选识别语言</source>
        <translation>Default pre-selected recognition language</translation>
    </message>
    <message>
        <source>GPU加速</source>
        <translation>GPU acceleration</translation>
    </message>
    <message>
        <source>每行最大字数限制（实验性）</source>
        <translation>Maximum word limit per line (experimental)</translation>
    </message>
    <message>
        <source>显示后台记录</source>
        <translation>Show background log</translation>
    </message>
    <message>
        <source>*推荐在cpu支持AVX指令的电脑上使用,没有目前识别特别慢.
*模型文件大小越大准确率越高识别时间越久.
*模型文件名称带有“en”或者“English”为纯英文模型对英文识别率更高.其他为多语言模型
*通常默认选择“Medium”(1.53GB)模型.</source>
        <translation>*Best used on a computer whose CPU supports AVX instructions; without them recognition is very slow.
*The larger the model file, the more accurate and the slower the recognition.
*Model files whose names contain &quot;en&quot; or &quot;English&quot; are English-only models that recognise English better; the others are multilingual models
*Usually the &quot;Medium&quot; (1.53GB) model is the default choice.</translation>
    </message>
    <message>
        <source>*N卡CUDA加速！请点击-跳转网页下载-按教程配置GPU加速。
*GPU加速只支持N卡</source>
        <translation>*CUDA acceleration on NVIDIA cards: click &quot;Jump to the web page to download&quot; and set up GPU acceleration as the guide shows.
*GPU acceleration supports NVIDIA cards only</translation>
    </message>
    <message>
        <source>自动下载模型</source>
        <translation>Download models automatically</translation>
    </message>
    <message>
        <source>安装教程：下载模型 -&gt; 刷新 -&gt; 加载模型</source>
        <translation>How to install: download a model -&gt; Refresh -&gt; load model</translation>
    </message>
    <message>
        <source>！！！由于网络原因！请选择手动下载模型</source>
        <translation>!!! If the download fails for network reasons, download the model manually</translation>
    </message>
    <message>
        <source>手动下载模型</source>
        <translation>Manually download the model</translation>
    </message>
    <message>
        <source>跳转网页下载</source>
        <translation>Jump to the web page to download</translation>
    </message>
    <message>
        <source>使用教程:
1,到网页下载模型.
2,复制模型文件到模型储存位置
3,选择下载的模型 
4,验证模型是否可用</source>
        <translation>How to use:
1, download a model from the web page.
2, copy the model file into the model storage location
3, choose the downloaded model
4, verify that the model is available</translation>
    </message>
</context>
<context>
    <name>Whisper_bin_GPU_strategy</name>
    <message>
        <source>音频识别核心文件丢失 error: failed to initialize whisper context</source>
        <translation>Audio recognition core file is missing error: failed to initialize whisper context</translation>
    </message>
    <message>
        <source>音频解码失败: %1</source>
        <translation>Audio decoding failed: %1</translation>
    </message>
    <message>
        <source>所选时间范围内没有声音</source>
        <translation>There is no sound in the selected time range</translation>
    </message>
    <message>
        <source>文件中没有可识别的声音</source>
        <translation>The file has no sound that can be recognised</translation>
    </message>
    <message>
        <source>音频识别核心文件丢失</source>
        <translation>Audio recognition core files are missing</translation>
    </message>
</context>
</TS>
