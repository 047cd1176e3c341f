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
