<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Al_Language</name>
    <message>
        <source>zh</source>
        <extracomment>The code of the interface&apos;s language: &quot;zh&quot; in Chinese, &quot;en&quot; in English.</extracomment>
        <translation>en</translation>
    </message>
</context>
<context>
    <name>CustomDialog</name>
    <message>
        <source>设备管理</source>
        <translation>Device Management</translation>
    </message>
    <message>
        <source>获取设备列表失败</source>
        <translation>Failed to get the device list</translation>
    </message>
    <message>
        <source>本机</source>
        <translation>This machine</translation>
    </message>
    <message>
        <source>解绑</source>
        <translation>Unbinding</translation>
    </message>
    <message>
        <source>解绑失败</source>
        <translation>Unbinding failed</translation>
    </message>
    <message>
        <source>解除成功</source>
        <translation>Successfully released</translation>
    </message>
    <message>
        <source>注销成功</source>
        <translation>Logout successful</translation>
    </message>
</context>
<context>
    <name>DeleteAccountDialog</name>
    <message>
        <source>账号删除</source>
        <translation>Account deletion</translation>
    </message>
    <message>
        <source>删除注意事项</source>
        <translation>Deletion Notes</translation>
    </message>
    <message>
        <source>删除账号将您的账号信息从蓝杉云库(包括本作者的其他软件可登录的相同账号)中删除.
账号相关的虚拟权益(积分等)将一起删除.
一旦账号删除将无法复原.</source>
        <translation>Deleting your account will delete your account information from the Bluefir Cloud Library (including other apps logged in with the same account).
The virtual rights of the account (points and the like) are deleted with it.
Once your account is deleted, it cannot be restored.</translation>
    </message>
    <message>
        <source>登录密码</source>
        <translation>Login password</translation>
    </message>
    <message>
        <source>确定删除</source>
        <translation>Confirm deletion</translation>
    </message>
    <message>
        <source>确定删除用户</source>
        <translation>Confirm to delete user</translation>
    </message>
    <message>
        <source>删除将无法恢复!相关权限权益将被一起删除</source>
        <translation>Deletion will not be restored! Related rights and interests will be deleted together</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>输入不能为空</source>
        <translation>Input cannot be empty</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>fail</translation>
    </message>
    <message>
        <source>删除失败</source>
        <translation>Deletion failed</translation>
    </message>
    <message>
        <source>成功</source>
        <translation>success</translation>
    </message>
    <message>
        <source>删除账号成功</source>
        <translation>Account deleted successfully</translation>
    </message>
</context>
<context>
    <name>DownloadCustomItem</name>
    <message>
        <source>停止</source>
        <translation>stop</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>下载失败：</source>
        <translation>Download failed: </translation>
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
        <source>服务器答复：%1 %2</source>
        <translation>The server replied: %1 %2</translation>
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
</context>
<context>
    <name>ExportCaptionsVC</name>
    <message>
        <source>保存txt文件</source>
        <translation>save the txt file</translation>
    </message>
    <message>
        <source>Files (*.txt)</source>
        <translation>Files (*.txt)</translation>
    </message>
    <message>
        <source>保存srt文件</source>
        <translation>save the srt file</translation>
    </message>
    <message>
        <source>Files (*.srt)</source>
        <translation>Files (*.srt)</translation>
    </message>
    <message>
        <source>无法写入文件：%1
%2</source>
        <translation>Cannot write the file: %1
%2</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>导出失败！</source>
        <translation>Export failed!</translation>
    </message>
    <message>
        <source>内容为空</source>
        <translation>The content is empty</translation>
    </message>
    <message>
        <source>拷贝完成</source>
        <translation>Copy Completed</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Completed</translation>
    </message>
</context>
<context>
    <name>ExportCaptionsVCClass</name>
    <message>
        <source>ExportCaptionsVC</source>
        <translation>ExportCaptionsVC</translation>
    </message>
    <message>
        <source>字幕输出排版方式：</source>
        <translation>Subtitle output layout method:</translation>
    </message>
    <message>
        <source>仅输出原文</source>
        <translation>Output only original text</translation>
    </message>
    <message>
        <source>仅输出译文</source>
        <translation>Output only translated text</translation>
    </message>
    <message>
        <source>输出双语字幕(译文排下方)</source>
        <translation>Output bilingual subtitles (translation below)</translation>
    </message>
    <message>
        <source>输出双语字幕(译文排上方)</source>
        <translation>Output bilingual subtitles (above the translated text)</translation>
    </message>
    <message>
        <source>字幕类型：</source>
        <translation>Subtitle type:</translation>
    </message>
    <message>
        <source>结果预览：</source>
        <translation>preview:</translation>
    </message>
    <message>
        <source>拷贝</source>
        <translation>copy</translation>
    </message>
    <message>
        <source>保存文件</source>
        <translation>Save the file</translation>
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
    <name>LoginWindow</name>
    <message>
        <source>登录</source>
        <translation>Log in</translation>
    </message>
    <message>
        <source>邮箱</source>
        <translation>Email</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>password</translation>
    </message>
    <message>
        <source>记住邮箱</source>
        <translation>Remember Email</translation>
    </message>
    <message>
        <source>忘记密码</source>
        <translation>forget the password</translation>
    </message>
    <message>
        <source>没有账号!免费注册</source>
        <translation>No account! Free registration</translation>
    </message>
    <message>
        <source>登录成功</source>
        <translation>Login successful</translation>
    </message>
    <message>
        <source>登录失败</source>
        <translation>Login Failed</translation>
    </message>
    <message>
        <source>邮箱或密码不能为空</source>
        <translation>Email or password cannot be empty</translation>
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
    <message>
        <source>任务列表有未保存的更改（添加或编辑的任务、粘贴的设置、识别结果）。关闭之前是否保存工程？</source>
        <translation>The task list has unsaved changes (tasks added or edited, pasted settings, recognition results). Save the project before closing?</translation>
    </message>
</context>
<context>
    <name>MediaFile</name>
    <message>
        <source>没有媒体文件路径</source>
        <translation>No media file path</translation>
    </message>
    <message>
        <source>媒体路径不是本地文件 (不接受网址和协议): %1</source>
        <translation>The media path is not a local file (addresses and protocols are not accepted): %1</translation>
    </message>
    <message>
        <source>媒体文件不存在: %1</source>
        <translation>The media file does not exist: %1</translation>
    </message>
    <message>
        <source>媒体路径不是普通文件: %1</source>
        <translation>The media path is not a regular file: %1</translation>
    </message>
    <message>
        <source>媒体文件不可读: %1</source>
        <translation>The media file cannot be read: %1</translation>
    </message>
    <message>
        <source>无法打开媒体文件 %1: %2</source>
        <translation>Cannot open the media file %1: %2</translation>
    </message>
</context>
<context>
    <name>SRTReader</name>
    <message>
        <source>第 %1 条字幕的时间 %2 里分钟或秒数超过 59，按 %3 读入</source>
        <translation>Subtitle %1: the time %2 has minutes or seconds above 59; read as %3</translation>
    </message>
    <message>
        <source>第 %1 条字幕在开始 (%2) 之前就结束了 (%3)</source>
        <translation>Subtitle %1 ends (%3) before it starts (%2)</translation>
    </message>
    <message>
        <source>第 %1 条字幕在上一条结束之前开始，已跳过</source>
        <translation>Subtitle %1 starts before the previous one ends: skipped</translation>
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
    <message>
        <source>正在加载模型，请稍候……</source>
        <translation>Loading the model, please wait...</translation>
    </message>
    <message>
        <source>识别任务正在使用模型：任务结束后才能更换、验证或加载模型。</source>
        <translation>A recognition task is using the models: they can be changed, verified or loaded once it has ended.</translation>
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
    <message>
        <source>状态不是就绪</source>
        <translation>The task is not ready</translation>
    </message>
    <message>
        <source>上一次识别还没有结束</source>
        <translation>The last recognition has not ended yet</translation>
    </message>
    <message>
        <source>未知的识别方式: %1</source>
        <translation>Unknown way of recognition: %1</translation>
    </message>
    <message>
        <source>没有绑定媒体文件</source>
        <translation>No media file is bound to the task</translation>
    </message>
    <message>
        <source>PaddleOCR模型未加载</source>
        <translation>The PaddleOCR model is not loaded</translation>
    </message>
    <message>
        <source>播放没有进展</source>
        <translation>Playback makes no progress</translation>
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
    <message>
        <source>警告</source>
        <translation>warning</translation>
    </message>
    <message>
        <source>电脑系统必须大于macOS 14.0
才能启用GPU加速</source>
        <translation>GPU acceleration needs macOS 14.0
or later</translation>
    </message>
    <message>
        <source>电脑没有检查GPU设备！</source>
        <translation>No GPU device was found on this computer!</translation>
    </message>
    <message>
        <source>%1（文件夹不存在）</source>
        <translation>%1 (folder not found)</translation>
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
    <message>
        <source>文件不存在：</source>
        <translation>File does not exist: </translation>
    </message>
    <message>
        <source>PaddleOCR模型未加载</source>
        <translation>The PaddleOCR model is not loaded</translation>
    </message>
</context>
<context>
    <name>PointCellForm</name>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
</context>
<context>
    <name>PointForm</name>
    <message>
        <source>我的积分:</source>
        <translation>My points:</translation>
    </message>
    <message>
        <source>未加载...</source>
        <translation>Not loaded...</translation>
    </message>
    <message>
        <source>刷新积分</source>
        <translation>Refresh points</translation>
    </message>
    <message>
        <source>积分记录</source>
        <translation>Points Record</translation>
    </message>
    <message>
        <source>* 积分是本软件的虚拟货币,使用作者服务器的功能(如云翻译)会消耗积分.
* 积分需要登录账号才能使用,游客无法使用积分.
* 积分只属于登录的账号,可在作者的其他软件中使用同一账号的积分.</source>
        <translation>* Points are the virtual currency of this software; features that use the author&apos;s servers (such as cloud translation) consume points.
* Points need a signed-in account; guests cannot use points.
* Points belong to the signed-in account and can be used in the author&apos;s other software with the same account.</translation>
    </message>
    <message>
        <source>未登录</source>
        <translation>Not logged in</translation>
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
        <source>检测到新版本</source>
        <translation>new version detected</translation>
    </message>
    <message>
        <source>本地版本</source>
        <translation>local version</translation>
    </message>
    <message>
        <source>最新版本</source>
        <translation>new version</translation>
    </message>
    <message>
        <source>更新内容</source>
        <translation>update content</translation>
    </message>
    <message>
        <source>去更新</source>
        <translation>to update</translation>
    </message>
    <message>
        <source>跳过本版本更新</source>
        <translation>Skip this version update</translation>
    </message>
    <message>
        <source>下次再说</source>
        <translation>next time</translation>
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
    <message>
        <source>显示输出文件夹</source>
        <translation>show output folder</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>close</translation>
    </message>
</context>
<context>
    <name>RegisterWndow</name>
    <message>
        <source>注册</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>昵称:</source>
        <translation>Nick name:</translation>
    </message>
    <message>
        <source>大于3个字符</source>
        <translation>More than 3 characters</translation>
    </message>
    <message>
        <source>邮箱:</source>
        <translation>Email:</translation>
    </message>
    <message>
        <source>邮箱</source>
        <translation>Email</translation>
    </message>
    <message>
        <source>密码:</source>
        <translation>password:</translation>
    </message>
    <message>
        <source>大于6个字符</source>
        <translation>More than 6 characters</translation>
    </message>
    <message>
        <source>确定密码:</source>
        <translation>Confirm password:</translation>
    </message>
    <message>
        <source>密码确认</source>
        <translation>Password Confirmation</translation>
    </message>
    <message>
        <source>验证码:</source>
        <translation>Verification code:</translation>
    </message>
    <message>
        <source>邮箱收到验证码</source>
        <translation>E-mailed code</translation>
    </message>
    <message>
        <source>发送验证码</source>
        <translation>Send verification code</translation>
    </message>
    <message>
        <source>邀请码</source>
        <translation>Invitation Code</translation>
    </message>
    <message>
        <source>没有不用填</source>
        <translation>No need to fill</translation>
    </message>
    <message>
        <source>我已读并同意</source>
        <translation>I have read and agree</translation>
    </message>
    <message>
        <source>本条款和条件</source>
        <translation>These Terms and Conditions</translation>
    </message>
    <message>
        <source>已经有账号?马上登录</source>
        <translation>Already have an account? Log in now</translation>
    </message>
    <message>
        <source>输入不能为空</source>
        <translation>Input cannot be empty</translation>
    </message>
    <message>
        <source>邮箱格式不对,请重新输入</source>
        <translation>The email format is incorrect, please re-enter</translation>
    </message>
    <message>
        <source>2次输入密码不一致!</source>
        <translation>The passwords entered twice do not match!</translation>
    </message>
    <message>
        <source>请输入6-20个非空白字符密码</source>
        <translation>Please enter a password of 6-20 non-blank characters</translation>
    </message>
    <message>
        <source>错误!</source>
        <translation>error!</translation>
    </message>
    <message>
        <source>验证码发送成功</source>
        <translation>Verification code sent successfully</translation>
    </message>
    <message>
        <source>验证码发送失败</source>
        <translation>Verification code sending failed</translation>
    </message>
    <message>
        <source>注册成功</source>
        <translation>Successful registration</translation>
    </message>
    <message>
        <source>注册失败</source>
        <translation>Registration failed</translation>
    </message>
    <message>
        <source>邮箱验证码不能为空</source>
        <translation>Email verification code cannot be empty</translation>
    </message>
    <message>
        <source>需要勾选注册协议和条款</source>
        <translation>You need to check the registration agreement and terms</translation>
    </message>
</context>
<context>
    <name>ResetpasswordDialog</name>
    <message>
        <source>找回密码</source>
        <translation>Retrieve Password</translation>
    </message>
    <message>
        <source>邮箱:</source>
        <translation>Email:</translation>
    </message>
    <message>
        <source>邮箱</source>
        <translation>Email</translation>
    </message>
    <message>
        <source>新密码:</source>
        <translation>New Password:</translation>
    </message>
    <message>
        <source>大于6个字符</source>
        <translation>More than 6 characters</translation>
    </message>
    <message>
        <source>确定新密码:</source>
        <translation>Confirm new password:</translation>
    </message>
    <message>
        <source>密码确认</source>
        <translation>Password Confirmation</translation>
    </message>
    <message>
        <source>验证码:</source>
        <translation>Verification code:</translation>
    </message>
    <message>
        <source>邮箱收到验证码</source>
        <translation>E-mailed code</translation>
    </message>
    <message>
        <source>发送验证码</source>
        <translation>Send code</translation>
    </message>
    <message>
        <source>确定重置密码</source>
        <translation>Confirm to reset password</translation>
    </message>
    <message>
        <source>验证码发送失败</source>
        <translation>Verification code sending failed</translation>
    </message>
    <message>
        <source>验证码发送成功</source>
        <translation>Verification code sent successfully</translation>
    </message>
    <message>
        <source>邮箱验证码不能为空</source>
        <translation>Email verification code cannot be empty</translation>
    </message>
    <message>
        <source>重置失败</source>
        <translation>Reset failed</translation>
    </message>
    <message>
        <source>重置成功</source>
        <translation>Reset successful</translation>
    </message>
</context>
<context>
    <name>SRTCustomItem</name>
    <message>
        <source>插入当前时间点</source>
        <translation>Insert the current time</translation>
    </message>
    <message>
        <source>识别当前时间内容</source>
        <translation>Recognize the text at the current time</translation>
    </message>
</context>
<context>
    <name>SRTCustomItemClass</name>
    <message>
        <source>译文</source>
        <translation>Translation</translation>
    </message>
</context>
<context>
    <name>SRTQListWidget</name>
    <message>
        <source>新建字幕块</source>
        <translation>Create a new subtitle block</translation>
    </message>
</context>
<context>
    <name>ServiceAddress</name>
    <message>
        <source>服务地址未配置: %1</source>
        <translation>The service address is not configured: %1</translation>
    </message>
    <message>
        <source>服务地址无效: %1</source>
        <translation>The service address is not valid: %1</translation>
    </message>
    <message>
        <source>服务地址必须使用https: %1</source>
        <translation>The service address must use https: %1</translation>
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
    <name>SrtFindVC</name>
    <message>
        <source>查找和替换</source>
        <translation>Find and Replace</translation>
    </message>
    <message>
        <source>没有查到 %1 匹配内容</source>
        <translation>No match for %1</translation>
    </message>
    <message>
        <source>先查找</source>
        <translation>Search first</translation>
    </message>
    <message>
        <source>请先查找</source>
        <translation>Please search first</translation>
    </message>
</context>
<context>
    <name>SrtFindVCClass</name>
    <message>
        <source>查找</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>替换</source>
        <translation>replace</translation>
    </message>
    <message>
        <source>查找内容：</source>
        <translation>Find content:</translation>
    </message>
    <message>
        <source>替换内容：</source>
        <translation>Replacement content:</translation>
    </message>
    <message>
        <source>替换全部</source>
        <translation>Replace All</translation>
    </message>
    <message>
        <source>查找上一处</source>
        <translation>Find previous location</translation>
    </message>
    <message>
        <source>查找下一处</source>
        <translation>Find next</translation>
    </message>
</context>
<context>
    <name>TaskCustomItem</name>
    <message>
        <source>文件丢失</source>
        <translation>file missing</translation>
    </message>
    <message>
        <source>未知状态</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>waiting</translation>
    </message>
    <message>
        <source>识别中</source>
        <translation>Identifying</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>completed</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>failed</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <source>链接文件</source>
        <translation>link file</translation>
    </message>
    <message>
        <source>Files (*)</source>
        <translation>Files (*)</translation>
    </message>
    <message>
        <source>完成（无字幕）</source>
        <translation>completed (no subtitles)</translation>
    </message>
    <message>
        <source>识别完成，但没有得到字幕</source>
        <translation>Recognition completed but found no subtitles</translation>
    </message>
    <message>
        <source>不能链接文件</source>
        <translation>Cannot link the file</translation>
    </message>
    <message>
        <source>所选文件不是可以读取的音频或视频文件，任务仍然链接原来的文件：</source>
        <translation>The chosen file is not a readable audio or video file; the task stays linked to its own file:</translation>
    </message>
</context>
<context>
    <name>TaskCustomItemClass</name>
    <message>
        <source>截图</source>
        <translation>screenshot</translation>
    </message>
    <message>
        <source>长度</source>
        <translation>length</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>state</translation>
    </message>
    <message>
        <source>重新链接</source>
        <translation>relink</translation>
    </message>
    <message>
        <source>编辑</source>
        <translation>edit</translation>
    </message>
</context>
<context>
    <name>TaskListOBJ</name>
    <message>
        <source>文件无法打开</source>
        <translation>The file cannot be opened</translation>
    </message>
    <message>
        <source>文件中没有视频或音频轨道</source>
        <translation>The file has no video or audio track</translation>
    </message>
    <message>
        <source>文件的时长为0</source>
        <translation>The file has a duration of 0</translation>
    </message>
    <message>
        <source>文件不存在</source>
        <translation>The file does not exist</translation>
    </message>
    <message>
        <source>无法读取文件：%1</source>
        <translation>The file cannot be read: %1</translation>
    </message>
    <message>
        <source>文件是空的</source>
        <translation>The file is empty</translation>
    </message>
    <message>
        <source>文件不完整或已损坏，可能没有下载或复制完</source>
        <translation>The file is incomplete or damaged: its download or copy may not have finished</translation>
    </message>
    <message>
        <source>不是音频或视频文件</source>
        <translation>Not an audio or video file</translation>
    </message>
</context>
<context>
    <name>TaskListWidgetsClass</name>
    <message>
        <source>选择保存目录</source>
        <translation>Choose save directory</translation>
    </message>
    <message>
        <source>成功：</source>
        <translation>success:</translation>
    </message>
    <message>
        <source>失败:</source>
        <translation>fail:</translation>
    </message>
    <message>
        <source>导出统计</source>
        <translation>export statistics</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>warning</translation>
    </message>
    <message>
        <source>本工程文件为mac专用工程文件</source>
        <translation>This project file is a Mac-specific project file</translation>
    </message>
    <message>
        <source>再次保存将另存为mac和win通用的工程</source>
        <translation>Save again and save as a universal project for Mac and Win</translation>
    </message>
    <message>
        <source>文件中没有可以导入的任务，或者文件已损坏</source>
        <translation>The file holds no task that can be imported, or it is damaged</translation>
    </message>
    <message>
        <source>文件不完整</source>
        <translation>The file is incomplete</translation>
    </message>
    <message>
        <source>文件已损坏</source>
        <translation>The file is damaged</translation>
    </message>
    <message>
        <source>文件不是工程文件</source>
        <translation>The file is not a project file</translation>
    </message>
    <message>
        <source>打开新项目，会覆盖当前项目。是否打开</source>
        <translation>Opening a new project will overwrite the current project. whether to open</translation>
    </message>
    <message>
        <source>打开工程</source>
        <translation>open project</translation>
    </message>
    <message>
        <source>Files (*.wlqxocr *.lqxocr)</source>
        <translation>Files (*.wlqxocr *.lqxocr)</translation>
    </message>
    <message>
        <source>列表为空,是否继续保存</source>
        <translation>The list is empty, whether to continue saving</translation>
    </message>
    <message>
        <source>保存工程</source>
        <translation>save project</translation>
    </message>
    <message>
        <source>Files (*.wlqxocr)</source>
        <translation>Files (*.wlqxocr)</translation>
    </message>
    <message>
        <source>保存工程失败</source>
        <translation>Saving the project failed</translation>
    </message>
    <message>
        <source>无法写入工程文件：</source>
        <translation>Cannot write the project file:</translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>Saved successfully</translation>
    </message>
    <message>
        <source>自动保存必须设置保存工程文件</source>
        <translation>Automatic save must be set to save the project file</translation>
    </message>
    <message>
        <source>打开工程失败</source>
        <translation>Opening the project failed</translation>
    </message>
    <message>
        <source>无法打开工程文件：</source>
        <translation>Cannot open the project file:</translation>
    </message>
    <message>
        <source>这是一个文件夹</source>
        <translation>This is a folder</translation>
    </message>
    <message>
        <source>工程版本和本软件版本不一致，可能打不开</source>
        <translation>The project version is inconsistent with the software version, and may not be opened</translation>
    </message>
    <message>
        <source>工程版本号:</source>
        <translation>Project version number:</translation>
    </message>
    <message>
        <source>选择视频文件</source>
        <translation>select video file</translation>
    </message>
    <message>
        <source>以下文件不能导入</source>
        <translation>File import failed</translation>
    </message>
    <message>
        <source>列表为空,先添加文件</source>
        <translation>The list is empty, add the file first</translation>
    </message>
    <message>
        <source>正在运行，请先停止再打开工程</source>
        <translation>A batch is running: stop it before opening a project</translation>
    </message>
    <message>
        <source>当前任务列表有未保存的更改。打开其他工程之前是否保存？</source>
        <translation>The task list has unsaved changes. Save them before opening another project?</translation>
    </message>
    <message>
        <source>没有等待识别的任务</source>
        <translation>No task is waiting</translation>
    </message>
    <message>
        <source>没有等待识别的任务：已取消或出错的任务不会再次识别。</source>
        <translation>No task is waiting: cancelled and failed tasks are not recognised again.</translation>
    </message>
    <message>
        <source>要再次识别，请在任务的右键菜单中选择“重置”或“仅重置状态”，再点击开始。</source>
        <translation>To recognise them again, choose &quot;reset&quot; or &quot;reset state only&quot; in the task&apos;s context menu, then click start.</translation>
    </message>
    <message>
        <source>未保存的更改</source>
        <translation>Unsaved changes</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>不保存</source>
        <translation>Don&apos;t Save</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation>(%1)</translation>
    </message>
    <message>
        <source>再次识别会用新的结果替换以下任务的字幕块，对它们的编辑和翻译将丢失：</source>
        <translation>Recognising again replaces the subtitle blocks of these tasks with new results; their edits and translations will be lost:</translation>
    </message>
    <message numerus="yes">
        <source>%1（%n 个字幕块）</source>
        <translation>
            <numerusform>%1 (%n subtitle block)</numerusform>
            <numerusform>%1 (%n subtitle blocks)</numerusform>
        </translation>
    </message>
    <message>
        <source>再次识别</source>
        <translation>Recognise again</translation>
    </message>
    <message>
        <source>跳过这些任务</source>
        <translation>Skip these tasks</translation>
    </message>
    <message numerus="yes">
        <source>再次识别会用新的结果替换“%1”的 %n 个字幕块，对它们的编辑和翻译将丢失。</source>
        <translation>
            <numerusform>Recognising again replaces the %n subtitle block of “%1” with a new result; its edits and translations will be lost.</numerusform>
            <numerusform>Recognising again replaces the %n subtitle blocks of “%1” with new results; their edits and translations will be lost.</numerusform>
        </translation>
    </message>
    <message>
        <source>跳过</source>
        <translation>Skip</translation>
    </message>
</context>
<context>
    <name>TaskListWidgetsClassClass</name>
    <message>
        <source>导出所有srt</source>
        <translation>export all srt</translation>
    </message>
    <message>
        <source>导出所有txt</source>
        <translation>export all txt</translation>
    </message>
    <message>
        <source>将音频或视频文件拖放到这里</source>
        <translation>Drag and drop audio or video files here</translation>
    </message>
    <message>
        <source>一款通过AI人工智能，快速准确识别音频或视频内文字的软件。</source>
        <translation>Software that uses artificial intelligence to recognise the text in audio and video files quickly and accurately.</translation>
    </message>
    <message>
        <source>打开工程</source>
        <translation>open project</translation>
    </message>
    <message>
        <source>保存工程</source>
        <translation>save project</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>stop</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>start</translation>
    </message>
</context>
<context>
    <name>TaskQListWidget</name>
    <message>
        <source>拷贝完成</source>
        <translation>Copy Completed</translation>
    </message>
    <message>
        <source> 仅拷贝选中的第一项</source>
        <translation> Copy only the first selected item</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>error</translation>
    </message>
    <message>
        <source>粘贴板内容格式不正确！请从新复制</source>
        <translation>The clipboard content format is incorrect! Please copy it again</translation>
    </message>
    <message>
        <source>选择要粘贴设置属性</source>
        <translation>Select the properties you want to paste</translation>
    </message>
    <message>
        <source>识别框</source>
        <translation>Identification box</translation>
    </message>
    <message>
        <source>识别帧间隔</source>
        <translation>Identify frame interval</translation>
    </message>
    <message>
        <source>识别主语言(识别引擎)</source>
        <translation>Identify the primary language (recognition engine)</translation>
    </message>
    <message>
        <source>VAD设置和智能过滤</source>
        <translation>VAD settings and smart filtering</translation>
    </message>
    <message>
        <source>识别时间范围出入点</source>
        <translation>Identifying time range entry and exit points</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>粘贴完成</source>
        <translation>Paste completed</translation>
    </message>
    <message>
        <source>粘贴完成
以下视频尺寸不一致！可能导致错位
</source>
        <translation>Paste completed
The following video sizes are inconsistent! This may cause misalignment.
</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>warning</translation>
    </message>
    <message>
        <source>正在识别的任务不能删除，请先停止：</source>
        <translation>A task that is being recognised cannot be deleted; stop the batch first:</translation>
    </message>
    <message>
        <source>显示源文件</source>
        <translation>show source file</translation>
    </message>
    <message>
        <source>显示输出文件</source>
        <translation>show output file</translation>
    </message>
    <message>
        <source>打开编辑器</source>
        <translation>open editor</translation>
    </message>
    <message>
        <source>拷贝属性</source>
        <translation>Copy Attributes</translation>
    </message>
    <message>
        <source>粘贴属性</source>
        <translation>Paste Attributes</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>reset</translation>
    </message>
    <message>
        <source>仅重置状态</source>
        <translation>reset state only</translation>
    </message>
    <message>
        <source>状态设置完成</source>
        <translation>Status setting completed</translation>
    </message>
    <message>
        <source>导出srt字幕</source>
        <translation>Export srt subtitles</translation>
    </message>
    <message>
        <source>导出txt文本</source>
        <translation>export txt text</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>delete</translation>
    </message>
    <message>
        <source>正在识别的任务不能重置，请先停止：</source>
        <translation>A task that is being recognised cannot be reset; stop the batch first:</translation>
    </message>
    <message>
        <source>保存txt文件</source>
        <translation>save the txt file</translation>
    </message>
    <message>
        <source>保存srt文件</source>
        <translation>save the srt file</translation>
    </message>
    <message>
        <source>Files (*.txt)</source>
        <translation>Files (*.txt)</translation>
    </message>
    <message>
        <source>Files (*.srt)</source>
        <translation>Files (*.srt)</translation>
    </message>
    <message>
        <source>导出失败</source>
        <translation>Export failed</translation>
    </message>
    <message>
        <source>无法写入文件：</source>
        <translation>Cannot write the file:</translation>
    </message>
    <message>
        <source>粘贴板没有内容</source>
        <translation>The clipboard is empty</translation>
    </message>
    <message>
        <source>%1  %2...  模板：%3  视频：%4 
</source>
        <translation>%1  %2...  template: %3  video: %4 
</translation>
    </message>
    <message>
        <source>以下任务正在识别，没有粘贴：</source>
        <translation>These tasks are being recognised and were left as they are:</translation>
    </message>
    <message>
        <source>以下任务的文件不支持所复制的识别引擎，保留了原来的引擎和语言：</source>
        <translation>The files of these tasks do not offer the copied recognition engine; they keep their own engine and language:</translation>
    </message>
    <message>
        <source>默认</source>
        <translation>default</translation>
    </message>
    <message>
        <source>复制的任务没有识别框（文件没有画面），各任务保留原来的识别框。</source>
        <translation>The copied task has no recognition box (its file has no picture); the tasks keep their own boxes.</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>删除任务</source>
        <translation>Delete tasks</translation>
    </message>
    <message>
        <source>删除“%1”？</source>
        <translation>Delete “%1”?</translation>
    </message>
    <message>
        <source>删除所选的 %1 个任务？</source>
        <translation>Delete the %1 selected tasks?</translation>
    </message>
    <message numerus="yes">
        <source>%n 个字幕块将一并删除，对它们的编辑和翻译也一起丢失，无法撤销。</source>
        <translation>
            <numerusform>%n subtitle block is deleted as well, with its edits and translations. This cannot be undone.</numerusform>
            <numerusform>%n subtitle blocks are deleted as well, with their edits and translations. This cannot be undone.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已识别的 %n 帧将一并删除，无法撤销。</source>
        <translation>
            <numerusform>%n recognised frame is deleted as well. This cannot be undone.</numerusform>
            <numerusform>%n recognised frames are deleted as well. This cannot be undone.</numerusform>
        </translation>
    </message>
    <message>
        <source>媒体文件本身不会被删除。</source>
        <translation>Media files themselves are not deleted.</translation>
    </message>
    <message>
        <source>重置任务</source>
        <translation>Reset tasks</translation>
    </message>
    <message>
        <source>重置“%1”？</source>
        <translation>Reset “%1”?</translation>
    </message>
    <message>
        <source>重置所选的 %1 个任务？</source>
        <translation>Reset the %1 selected tasks?</translation>
    </message>
    <message numerus="yes">
        <source>%n 个字幕块将被清除，对它们的编辑和翻译也一起丢失，无法撤销。</source>
        <translation>
            <numerusform>%n subtitle block is cleared, with its edits and translations. This cannot be undone.</numerusform>
            <numerusform>%n subtitle blocks are cleared, with their edits and translations. This cannot be undone.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已识别的 %n 帧将被清除，无法撤销。</source>
        <translation>
            <numerusform>%n recognised frame is cleared. This cannot be undone.</numerusform>
            <numerusform>%n recognised frames are cleared. This cannot be undone.</numerusform>
        </translation>
    </message>
    <message>
        <source>识别范围、识别区域、间隔帧、引擎和语言恢复为默认值。</source>
        <translation>The range, the recognition area, the frame interval, the engine and the language go back to their defaults.</translation>
    </message>
    <message>
        <source>重置后“智能过滤字幕”将关闭：需要时请在编辑器中重新勾选。</source>
        <translation>After the reset “Filter Subtitles” is off: tick it again in the editor when you need it.</translation>
    </message>
</context>
<context>
    <name>TranslationVC</name>
    <message>
        <source>多语言设置</source>
        <translation>Multilingual settings</translation>
    </message>
    <message>
        <source>错误!</source>
        <translation>error!</translation>
    </message>
    <message>
        <source>错误!没有处理对象</source>
        <translation>Error! Nothing to process</translation>
    </message>
    <message>
        <source>再次确认</source>
        <translation>Confirm again</translation>
    </message>
    <message>
        <source>本功能将消耗积分

 %1</source>
        <translation>This function will consume points

 %1</translation>
    </message>
    <message>
        <source>去翻译</source>
        <translation>Go to Translation</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>翻译成功</source>
        <translation>Translation successful</translation>
    </message>
    <message>
        <source>登录才能继续</source>
        <translation>Log in to continue</translation>
    </message>
    <message>
        <source>去登录</source>
        <translation>Go to login</translation>
    </message>
    <message>
        <source>积分不足!</source>
        <translation>Not enough points!</translation>
    </message>
    <message>
        <source>翻译失败</source>
        <translation>Translation failed</translation>
    </message>
</context>
<context>
    <name>TranslationVCClass</name>
    <message>
        <source>启动多语言字幕</source>
        <translation>Enable multilingual subtitles</translation>
    </message>
    <message>
        <source>字幕原语言:</source>
        <translation>Subtitle original language:</translation>
    </message>
    <message>
        <source>翻译目标语言</source>
        <translation>Translation target language</translation>
    </message>
    <message>
        <source>预览说明
中文-&gt;英文
字数统计:10
消耗1积分</source>
        <translation>Preview
Chinese-&gt;English
Word count: 10
Costs 1 point</translation>
    </message>
    <message>
        <source>一键翻译</source>
        <translation>One-click translation</translation>
    </message>
</context>
<context>
    <name>UserInfoWindow</name>
    <message>
        <source>名称:</source>
        <translation>name:</translation>
    </message>
    <message>
        <source>邮箱:</source>
        <translation>Email:</translation>
    </message>
    <message>
        <source>金币:</source>
        <translation>gold:</translation>
    </message>
    <message>
        <source>退出登录</source>
        <translation>Log out</translation>
    </message>
</context>
<context>
    <name>UserMainWindow</name>
    <message>
        <source>用户信息</source>
        <translation>User Information</translation>
    </message>
    <message>
        <source>我的积分</source>
        <translation>My Points</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Log in</translation>
    </message>
    <message>
        <source>免费注册</source>
        <translation>Sign up for free</translation>
    </message>
    <message>
        <source>设备管理</source>
        <translation>Device Management</translation>
    </message>
    <message>
        <source>账号删除</source>
        <translation>Account deletion</translation>
    </message>
    <message>
        <source>退出登录成功</source>
        <translation>Logout successful</translation>
    </message>
    <message>
        <source>网络请求错误</source>
        <translation>Network request error</translation>
    </message>
    <message>
        <source>退出登录</source>
        <translation>Log out</translation>
    </message>
    <message>
        <source>服务器拒绝请求!请重新登录</source>
        <translation>The server rejected the request! Please log in again</translation>
    </message>
    <message>
        <source>去登录</source>
        <translation>Go to login</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>获取信息失败</source>
        <translation>Failed to obtain information</translation>
    </message>
    <message>
        <source>需要重新登录才能继续</source>
        <translation>You need to log in again to continue</translation>
    </message>
    <message>
        <source>未登录</source>
        <translation>Not logged in</translation>
    </message>
    <message>
        <source>没有登录的账号，请先登录</source>
        <translation>Nobody is logged in. Please log in first.</translation>
    </message>
</context>
<context>
    <name>UserModule</name>
    <message>
        <source>服务器的回复无法识别</source>
        <translation>The server&apos;s reply could not be read</translation>
    </message>
    <message>
        <source>服务器的回复中没有令牌</source>
        <translation>The server&apos;s reply holds no token</translation>
    </message>
    <message>
        <source>积分记录的下一页不在账号服务上: %1</source>
        <translation>The next page of the points record is not on the account service: %1</translation>
    </message>
    <message>
        <source>没有token</source>
        <translation>No token</translation>
    </message>
    <message>
        <source>内容为空!不能翻译</source>
        <translation>The content is empty! Cannot translate</translation>
    </message>
    <message>
        <source>译文语言和原文不能相同</source>
        <translation>The target language cannot be the same as the source language</translation>
    </message>
    <message>
        <source>翻译结果中没有译文</source>
        <translation>The translation result holds no translated text</translation>
    </message>
    <message>
        <source>请求完成</source>
        <translation>Request completed</translation>
    </message>
    <message>
        <source>email is Empty</source>
        <translation>email is Empty</translation>
    </message>
    <message>
        <source>email or password or mailcode is Empty</source>
        <translation>email or password or mailcode is Empty</translation>
    </message>
    <message>
        <source>已退出登录</source>
        <translation>Signed out</translation>
    </message>
    <message>
        <source>退出登录</source>
        <translation>Sign out</translation>
    </message>
    <message>
        <source>无法删除保存的登录凭据，下次启动时可能会再次自动登录。请在系统的密钥环（如“密码和密钥”）中删除 LQXOCR 的条目。</source>
        <translation>The saved sign-in token could not be removed, so the next start may sign you in again. Remove the LQXOCR entry in the system keyring (for example in “Passwords and Keys”).</translation>
    </message>
    <message>
        <source>网络请求错误</source>
        <translation>Network request error</translation>
    </message>
</context>
<context>
    <name>VideoDcode</name>
    <message>
        <source>系统文字识别无法启动: %1</source>
        <translation>The system text recognition cannot start: %1</translation>
    </message>
    <message>
        <source>文字识别失败: %1</source>
        <translation>Text recognition failed: %1</translation>
    </message>
    <message>
        <source>画面无法转换</source>
        <translation>The picture could not be converted</translation>
    </message>
    <message>
        <source>视频有 %1 个抽样帧无法读取或识别（共 %2 个，%3%），位置：%4</source>
        <translation>%1 of the %2 sampled frames of the video (%3%) could not be read or recognised, at: %4</translation>
    </message>
    <message>
        <source>有 %1 个抽样帧无法读取或识别（共 %2 个），位置：%3</source>
        <translation>%1 of %2 sampled frames could not be read or recognised, at: %3</translation>
    </message>
    <message>
        <source>识别范围内没有视频帧：文件里找不到可以解码的画面</source>
        <translation>No video frame in the range: the file holds no picture that can be decoded</translation>
    </message>
    <message>
        <source>视频没有一帧能够解码（共 %1 帧）</source>
        <translation>Not one of the video&apos;s %1 frames could be decoded</translation>
    </message>
    <message>
        <source>识别间隔（每 %1 帧）比视频的帧数（%2 帧）还长：只识别了第一帧</source>
        <translation>The frame interval (every %1 frames) is longer than the video (%2 frames): only its first frame was recognised</translation>
    </message>
    <message>
        <source>识别失败: %1</source>
        <translation>Recognition failed: %1</translation>
    </message>
    <message>
        <source>识别失败</source>
        <translation>Recognition failed</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>%1–%2 秒（%3）</source>
        <translation>%1–%2 s (%3)</translation>
    </message>
    <message>
        <source>另有 %1 处</source>
        <translation>%1 more</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>没有帧来源</source>
        <translation>No frame source</translation>
    </message>
    <message>
        <source>没有识别引擎</source>
        <translation>No recognition engine</translation>
    </message>
    <message>
        <source>不是光学识别引擎: %1</source>
        <translation>Not an optical recognition engine: %1</translation>
    </message>
</context>
<context>
    <name>VideoFrameSource</name>
    <message>
        <source>无法打开文件 %1: %2</source>
        <translation>Cannot open the file %1: %2</translation>
    </message>
    <message>
        <source>无法读取媒体信息 %1: %2</source>
        <translation>Cannot read the media information of %1: %2</translation>
    </message>
    <message>
        <source>数据损坏</source>
        <translation>damaged data</translation>
    </message>
    <message>
        <source>文件提前结束</source>
        <translation>the file ends early</translation>
    </message>
    <message>
        <source>读取错误: %1</source>
        <translation>read error: %1</translation>
    </message>
    <message>
        <source>视频读取错误: %1</source>
        <translation>Video read error: %1</translation>
    </message>
    <message>
        <source>解码器出错: %1</source>
        <translation>decoder error: %1</translation>
    </message>
    <message>
        <source>没有视频轨道: %1</source>
        <translation>No video track: %1</translation>
    </message>
    <message>
        <source>没有 %1 解码器</source>
        <translation>there is no %1 decoder</translation>
    </message>
    <message>
        <source>不能解码这个视频 %1: %2</source>
        <translation>Cannot decode the video %1: %2</translation>
    </message>
    <message>
        <source>无法回到文件开头: %1</source>
        <translation>Cannot go back to the start of the file: %1</translation>
    </message>
    <message>
        <source>无法定位到 %1 秒: %2</source>
        <translation>Cannot seek to %1 s: %2</translation>
    </message>
    <message>
        <source>视频流的 %1 MB 数据里找不到一帧画面：文件已损坏，或者不是它的扩展名所说的格式</source>
        <translation>Not one picture in %1 MB of the video stream: the file is damaged, or not the format its extension says</translation>
    </message>
    <message>
        <source>无法打开文件 %1: 内存不足</source>
        <translation>Cannot open the file %1: out of memory</translation>
    </message>
    <message>
        <source>媒体长度未知：读到流的结尾需要超过 %1 秒，已停止</source>
        <translation>Length of the media unknown: reading to the end of the stream would take more than %1 s, stopped</translation>
    </message>
    <message>
        <source>读到流的结尾需要超过 %1 秒：长度未知</source>
        <translation>Reading to the end of the stream takes more than %1 s: length unknown</translation>
    </message>
    <message>
        <source>没有可显示的视频帧: %1</source>
        <translation>No video frame to show: %1</translation>
    </message>
</context>
<context>
    <name>VideoQtWidgets</name>
    <message>
        <source>视频时长未知，无法分析字幕位置</source>
        <translation>The video&apos;s duration is unknown; the subtitle position cannot be analysed</translation>
    </message>
    <message>
        <source>没有找到字幕位置，裁剪区域保持不变</source>
        <translation>No subtitle position was found; the crop area is unchanged</translation>
    </message>
    <message>
        <source>正在分析字幕位置... 请等待</source>
        <translation>Analyzing subtitle position... Please wait</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>添加SRT字幕文件</source>
        <translation>Add SRT subtitle file</translation>
    </message>
    <message>
        <source>Files (*.srt)</source>
        <translation>Files (*.srt)</translation>
    </message>
    <message>
        <source>删除所有字幕内容</source>
        <translation>Delete all subtitle content</translation>
    </message>
    <message>
        <source>繁体转简体</source>
        <translation>Traditional to Simplified</translation>
    </message>
    <message>
        <source>繁体转简体不可用：缺少转换数据，字幕未改变</source>
        <translation>Traditional to Simplified is unavailable: the conversion data is missing; the subtitles are unchanged</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>无法读取字幕文件：%1
%2</source>
        <translation>Cannot read the subtitle file: %1
%2</translation>
    </message>
    <message>
        <source>没有字幕内容</source>
        <translation>No subtitles</translation>
    </message>
    <message>
        <source>……另有 %1 处</source>
        <translation>… and %1 more</translation>
    </message>
    <message>
        <source>字幕文件有问题</source>
        <translation>The subtitle file has problems</translation>
    </message>
    <message>
        <source>将全部 %1 个字幕块的文字从繁体转为简体？
在字幕列表中按 Ctrl+Z 可撤销。</source>
        <translation>Convert the text of all %1 subtitle blocks from Traditional to Simplified Chinese?
Ctrl+Z in the subtitle list takes it back.</translation>
    </message>
    <message>
        <source>转换</source>
        <translation>Convert</translation>
    </message>
    <message>
        <source>转换完成</source>
        <translation>Conversion completed</translation>
    </message>
    <message>
        <source>删除全部 %1 个字幕块？
在字幕列表中按 Ctrl+Z 可撤销。</source>
        <translation>Delete all %1 subtitle blocks?
Ctrl+Z in the subtitle list takes it back.</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>VideoQtWidgetsClass</name>
    <message>
        <source>字幕内容</source>
        <translation>Subtitle content</translation>
    </message>
    <message>
        <source>是否显示字幕</source>
        <translation>Show subtitles</translation>
    </message>
    <message>
        <source>播放速度</source>
        <translation>Playback Speed</translation>
    </message>
    <message>
        <source>主要语言</source>
        <translation>language</translation>
    </message>
    <message>
        <source>根据位置排除错误的识别字幕</source>
        <translation>Exclude wrongly recognised subtitles by their position</translation>
    </message>
    <message>
        <source>智能过滤字幕</source>
        <translation>Filter Subtitles</translation>
    </message>
    <message>
        <source>语音端点检测(先人声检测分割再识别)</source>
        <translation>Voice activity detection (find the speech first, then recognise it)</translation>
    </message>
    <message>
        <source>识别间隔</source>
        <translation>recognition rate</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>preview</translation>
    </message>
    <message>
        <source>分析字幕位置</source>
        <translation>Analyze Subtitle Position</translation>
    </message>
    <message>
        <source>应用设置到全部视频</source>
        <translation>Apply Settings to All Videos</translation>
    </message>
    <message>
        <source>保存返回列表</source>
        <translation>save return list</translation>
    </message>
    <message>
        <source>添加srt字幕</source>
        <translation>Add SRT Subtitles</translation>
    </message>
    <message>
        <source>翻译字幕</source>
        <translation>Translate Subtitles</translation>
    </message>
    <message>
        <source>查找替换</source>
        <translation>Find and Replace</translation>
    </message>
    <message>
        <source>导出字幕</source>
        <translation>Export Subtitles</translation>
    </message>
</context>
<context>
    <name>WhisperModelFile</name>
    <message>
        <source>没有语音识别模型：在设置的 Whisper 页选择模型文件（WhisperSetting/model_selection_name），或运行 scripts/setup 安装自带模型（%1）</source>
        <translation>No speech recognition model: choose a model file on the Whisper page of the settings (WhisperSetting/model_selection_name), or run scripts/setup to install the built-in models (%1)</translation>
    </message>
    <message>
        <source>语音识别模型文件不存在：%1</source>
        <translation>The speech recognition model file does not exist: %1</translation>
    </message>
    <message>
        <source>无法读取语音识别模型文件：%1</source>
        <translation>The speech recognition model file cannot be read: %1</translation>
    </message>
    <message>
        <source>不是 whisper 模型文件（ggml）：%1</source>
        <translation>Not a whisper model file (ggml): %1</translation>
    </message>
    <message>
        <source>whisper 模型文件不完整（只有 %1 字节）：%2</source>
        <translation>The whisper model file is truncated (only %1 bytes): %2</translation>
    </message>
    <message>
        <source>whisper.cpp 无法加载模型文件：%1</source>
        <translation>whisper.cpp cannot load the model file: %1</translation>
    </message>
    <message>
        <source>在设置的 Whisper 页选择另一个模型文件（WhisperSetting/model_selection_name），或运行 scripts/setup 重新安装自带模型（%1）</source>
        <translation>Choose another model file on the Whisper page of the settings (WhisperSetting/model_selection_name), or run scripts/setup to install the built-in models again (%1)</translation>
    </message>
    <message>
        <source>模型 %1 只识别英语：按英语识别（要求的语言：%2）</source>
        <translation>The model %1 reads English only: read as English (language asked: %2)</translation>
    </message>
</context>
<context>
    <name>WhisperCPPModelsSettingQtWidgetsClass</name>
    <message>
        <source>系统自带-</source>
        <translation>Built-in-</translation>
    </message>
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
        <source>声音不完整: %1</source>
        <translation>The sound is incomplete: %1</translation>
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
    <message>
        <source>没有找到模型文件 %1</source>
        <translation>the model file %1 was not found</translation>
    </message>
    <message>
        <source>语音活动检测不可用（%1），已不经检测识别整段声音</source>
        <translation>Voice-activity detection is not available (%1): the whole sound was recognised without it</translation>
    </message>
    <message>
        <source>声音里没有找到语音，没有生成字幕</source>
        <translation>No speech was found in the sound: no subtitles were made</translation>
    </message>
    <message>
        <source>语音识别失败（whisper 错误 %1）</source>
        <translation>Speech recognition failed (whisper error %1)</translation>
    </message>
    <message>
        <source>语音识别不认识语言代码“%1”。可用的代码: %2</source>
        <translation>Speech recognition does not know the language code "%1". The codes it knows: %2</translation>
    </message>
</context>
</TS>
