<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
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
        <source>显示输出文件夹</source>
        <translation>show output folder</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>close</translation>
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
        <source>暂时不能打开旧版工程文件：</source>
        <translation>Projects of the older edition cannot be opened yet:</translation>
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
