<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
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
    <name>VideoQtWidgets</name>
    <message>
        <source>视频时长未知，无法分析字幕位置</source>
        <translation>The video&apos;s duration is unknown; the subtitle position cannot be analysed</translation>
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
